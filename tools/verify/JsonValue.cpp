/*
 * Reads JSON text in a single forward pass by recursive descent, returning a tree of JsonValue or
 * throwing JsonError at the first fault. parseJson hands the text to a Parser whose methods share
 * one cursor, at_: a reader starts with it on the first byte of its construct and leaves it just
 * past the last. parseValue picks the reader from that first byte, and the object and array
 * readers call parseValue again for what they contain. Strings come out decoded, while numbers
 * stay as the characters that were written.
 */
#include "tools/verify/JsonValue.h"

#include "common/Utf8Encoding.h"
#include "tools/common/Utf8Sequence.h"

namespace verify {
namespace {

// The root counts as depth 0, so 65 arrays inside one another are read if the innermost is empty,
// and a 66th is refused. The bound keeps the recursion, and with it the stack, from growing with
// the text.
constexpr int maxDepth = 64;

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    JsonValue document() {
        skipSpace();
        JsonValue value = parseValue(0);
        skipSpace();
        if (at_ != text_.size()) {
            fail("unexpected text after the value");
        }
        return value;
    }

private:
    // Reports where at_ stands, counted from zero, so a caller whose fault lies at an earlier byte
    // must move at_ back first.
    [[noreturn]] void fail(const std::string& what) const { throw JsonError(what + " at byte " + std::to_string(at_)); }

    bool atEnd() const { return at_ >= text_.size(); }
    // Past the end this yields a NUL, which matches no character the readers look for, so they can
    // test the next byte without asking atEnd first.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }

    void skipSpace() {
        while (!atEnd() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // What follows the word is not looked at: "truex" passes here, and the x is refused by
    // whatever reads on.
    void expectWord(const char* word) {
        for (const char* c = word; *c != '\0'; ++c) {
            if (peek() != *c) {
                fail(std::string("expected '") + word + "'");
            }
            ++at_;
        }
    }

    JsonValue parseValue(int depth) {
        if (depth > maxDepth) {
            fail("nested too deeply");
        }
        JsonValue value;
        switch (peek()) {
        case '{': parseObject(value, depth); break;
        case '[': parseArray(value, depth); break;
        case '"':
            value.kind = JsonValue::Kind::string;
            value.text = parseString();
            break;
        case 't':
            expectWord("true");
            value.kind = JsonValue::Kind::boolean;
            value.boolean = true;
            break;
        case 'f':
            expectWord("false");
            // The flag itself is already false in a new JsonValue; null below relies on the
            // default kind in the same way.
            value.kind = JsonValue::Kind::boolean;
            break;
        case 'n': expectWord("null"); break;
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                value.kind = JsonValue::Kind::number;
                value.text = parseNumber();
            } else {
                fail(atEnd() ? "unexpected end of text" : "expected a value");
            }
        }
        return value;
    }

    void parseObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        ++at_;
        skipSpace();
        // An empty object is settled here because the loop demands a key on each round, which is
        // also what refuses a trailing comma.
        if (peek() == '}') {
            ++at_;
            return;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') {
                fail("expected a key");
            }
            const std::size_t keyAt = at_;
            std::string key = parseString();
            for (const auto& member : value.members) {
                if (member.name == key) {
                    // parseString has moved past the key, so the cursor goes back for the message:
                    // in {"a":1,"a":2} it names byte 7, the quote that opens the second key.
                    at_ = keyAt;
                    fail("key \"" + key + "\" appears twice");
                }
            }
            skipSpace();
            if (peek() != ':') {
                fail("expected ':'");
            }
            ++at_;
            skipSpace();
            JsonValue member = parseValue(depth + 1);
            value.members.push_back(JsonMember{std::move(key), std::move(member)});
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return;
            }
            fail("expected ',' or '}'");
        }
    }

    void parseArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        ++at_;
        skipSpace();
        // Only here may ']' stand in place of a value. After a comma the loop goes to parseValue,
        // so [1,] fails with "expected a value".
        if (peek() == ']') {
            ++at_;
            return;
        }
        for (;;) {
            skipSpace();
            value.items.push_back(parseValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return;
            }
            fail("expected ',' or ']'");
        }
    }

    // Checks the grammar and converts nothing, so no range or precision is lost: 1e400 comes back
    // as those five characters.
    std::string parseNumber() {
        const std::size_t start = at_;
        if (peek() == '-') {
            ++at_;
        }
        // A leading zero stands alone: of 012 only the 0 is taken, and the 1 is refused by the
        // code that reads on.
        if (peek() == '0') {
            ++at_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') {
                ++at_;
            }
        } else {
            fail("expected a digit");
        }
        if (peek() == '.') {
            ++at_;
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("expected a digit after '.'");
            }
            while (peek() >= '0' && peek() <= '9') {
                ++at_;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("expected a digit in the exponent");
            }
            while (peek() >= '0' && peek() <= '9') {
                ++at_;
            }
        }
        return text_.substr(start, at_ - start);
    }

    unsigned hexDigit() {
        const char c = peek();
        ++at_;
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        // fail reports at_, so the cursor returns to the byte that did not fit, or to the end if
        // the text ran out.
        --at_;
        fail("expected a hexadecimal digit");
    }

    unsigned escapedUnit() {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            unit = unit * 16 + hexDigit();
        }
        return unit;
    }

    // One well-formed UTF-8 sequence starting at the current byte, copied.
    // The well-formed sequence at at_ into `out`; otherwise a failure at
    // the first byte that does not fit one.
    void copyUtf8(std::string& out) {
        const std::size_t length = toolcommon::utf8SequenceLength(text_, at_);
        if (length == 0) {
            at_ += toolcommon::utf8FittingBytes(text_, at_);
            fail("invalid UTF-8");
        }
        out.append(text_, at_, length);
        at_ += length;
    }

    std::string parseString() {
        ++at_; // the opening quote
        std::string out;
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
            }
            // Unsigned, because a signed char would make bytes from 0x80 up negative and so
            // mistake them for control characters.
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20) {
                fail("control character in a string");
            }
            if (c >= 0x80) {
                copyUtf8(out);
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            const char escape = peek();
            ++at_;
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = escapedUnit();
                // A high surrogate is half a character and must be followed at once by an escaped
                // low one.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (peek() != '\\') fail("lone surrogate escape");
                    ++at_;
                    if (peek() != 'u') fail("lone surrogate escape");
                    ++at_;
                    const unsigned low = escapedUnit();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("lone surrogate escape");
                }
                appendUtf8(out, static_cast<char32_t>(code));
                break;
            }
            // at_ is already past the character after the backslash; stepping back makes the
            // message name it.
            default: --at_; fail("invalid escape");
            }
        }
    }

    // A reference, so the text must outlive the Parser. parseJson meets this by creating and using
    // the Parser within one expression.
    const std::string& text_;
    std::size_t at_ = 0;
};

} // namespace

JsonValue parseJson(const std::string& text) {
    return Parser(text).document();
}

} // namespace verify
