/*
 * Turns JSON text into a tree of JsonValue by recursive descent, in one pass without backtracking.
 * The entry point builds a reader over the text and asks it for the whole document; values recurse
 * through objects and arrays, and all methods share one position that moves only forward. Each
 * parse method expects that position on the first character of its item and leaves it just past
 * the last. A failure yields an empty optional or false, which callers pass straight up, so no
 * partial tree comes out.
 */
#include "tests/output/JsonReader.h"

#include "tests/support/Utf8Encoding.h"

#include <charconv>

namespace {

// The outermost value has depth 0 and depth 64 is still accepted, so 65 arrays may be nested and a
// 66th is refused. This bounds the recursion and with it the stack that deep input can use.
constexpr int kMaxDepth = 64;

// Holds a view and not a copy, so the text must outlive the reader. One instance reads one
// document, as the position is never reset.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document() {
        skipWhitespace();
        std::optional<JsonValue> value = parseValue(0);
        skipWhitespace();
        // Text left after the value is refused here. This also catches leading zeros: for 01 the
        // number ends after 0 and the 1 remains.
        if (!value || at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Uses >= because an escape cut off by the end of the text moves the position one past it.
    [[nodiscard]] bool atEnd() const { return at_ >= text_.size(); }
    // The NUL given at the end matches no character the grammar looks for, so callers can test the
    // next character without a bounds check.
    [[nodiscard]] char peek() const { return atEnd() ? '\0' : text_[at_]; }
    [[nodiscard]] static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }

    // Moves on only when the whole word matches. A text shorter than the word compares unequal,
    // since substr cuts at the end.
    bool consume(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue> parseValue(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        JsonValue value;
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"': {
            std::optional<std::string> text = parseString();
            if (!text) {
                return std::nullopt;
            }
            value.kind = JsonValue::Kind::String;
            value.text = std::move(*text);
            return value;
        }
        case 't':
        case 'f':
            value.kind = JsonValue::Kind::Boolean;
            // Must be decided before consume moves the position off the first letter.
            value.boolean = peek() == 't';
            if (!consume(value.boolean ? "true" : "false")) {
                return std::nullopt;
            }
            return value;
        case 'n':
            if (!consume("null")) {
                return std::nullopt;
            }
            // A fresh JsonValue already has kind Null, so nothing needs setting.
            return value;
        default:
            // Any other character, the end of the text included, goes to the number rules, which
            // refuse whatever does not start with a minus or a digit.
            return parseNumber();
        }
    }

    std::optional<JsonValue> parseObject(int depth) {
        JsonValue value;
        value.kind = JsonValue::Kind::Object;
        ++at_; // '{'
        skipWhitespace();
        if (peek() == '}') {
            ++at_;
            return value;
        }
        for (;;) {
            skipWhitespace();
            // Checked on every round, so a comma followed directly by a closing brace is refused.
            if (peek() != '"') {
                return std::nullopt;
            }
            std::optional<std::string> key = parseString();
            skipWhitespace();
            if (!key || peek() != ':') {
                return std::nullopt;
            }
            ++at_;
            skipWhitespace();
            std::optional<JsonValue> member = parseValue(depth + 1);
            if (!member) {
                return std::nullopt;
            }
            // Appends without looking for an equal key, which keeps duplicates and their order.
            value.members.emplace_back(std::move(*key), std::move(*member));
            skipWhitespace();
            if (peek() == ',') {
                ++at_;
            } else if (peek() == '}') {
                ++at_;
                return value;
            } else {
                return std::nullopt;
            }
        }
    }

    std::optional<JsonValue> parseArray(int depth) {
        JsonValue value;
        value.kind = JsonValue::Kind::Array;
        ++at_; // '['
        skipWhitespace();
        if (peek() == ']') {
            ++at_;
            return value;
        }
        for (;;) {
            skipWhitespace();
            // After a comma a value must follow: a closing bracket here falls through to
            // parseNumber and fails.
            std::optional<JsonValue> item = parseValue(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            value.items.push_back(std::move(*item));
            skipWhitespace();
            if (peek() == ',') {
                ++at_;
            } else if (peek() == ']') {
                ++at_;
                return value;
            } else {
                return std::nullopt;
            }
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<JsonValue> parseNumber() {
        const std::size_t start = at_;
        bool plainInteger = true;
        if (peek() == '-') {
            ++at_;
        }
        // A leading 0 stands alone; digits after it are not taken.
        if (peek() == '0') {
            ++at_;
        } else if (isDigit(peek())) {
            while (isDigit(peek())) {
                ++at_;
            }
        } else {
            return std::nullopt;
        }
        if (peek() == '.') {
            plainInteger = false;
            ++at_;
            if (!isDigit(peek())) {
                return std::nullopt;
            }
            while (isDigit(peek())) {
                ++at_;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            plainInteger = false;
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!isDigit(peek())) {
                return std::nullopt;
            }
            while (isDigit(peek())) {
                ++at_;
            }
        }
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        value.number = std::string(text_.substr(start, at_ - start));
        if (plainInteger) {
            std::int64_t integer = 0;
            const char* first = value.number.data();
            const char* last = first + value.number.size();
            // A value beyond 64 bits, such as 9223372036854775808, gives an error here. The number
            // is still accepted, with its text kept and integer left empty.
            const auto [end, error] = std::from_chars(first, last, integer);
            if (error == std::errc{} && end == last) {
                value.integer = integer;
            }
        }
        return value;
    }

    std::optional<unsigned> parseHex4() {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            unsigned digit = 0;
            if (isDigit(c)) {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
            // Four digits, upper or lower case, give at most 0xFFFF, so this cannot overflow.
            unit = unit * 16 + digit;
            ++at_;
        }
        return unit;
    }

    // The escape after a backslash; false for anything the grammar does not allow.
    bool parseEscape(std::string& out) {
        const char c = peek();
        ++at_;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        const std::optional<unsigned> unit = parseHex4();
        // A low surrogate is valid only as the second half of a pair, so one that comes first is
        // refused.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
            return false;
        }
        char32_t codePoint = *unit;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!consume("\\u")) {
                return false;
            }
            const std::optional<unsigned> low = parseHex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return false;
            }
            // Each half carries 10 bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        }
        appendUtf8(out, codePoint);
        return true;
    }

    std::optional<std::string> parseString() {
        ++at_; // '"'
        std::string out;
        for (;;) {
            if (atEnd()) {
                return std::nullopt;
            }
            const char c = peek();
            if (c == '"') {
                ++at_;
                return out;
            }
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            ++at_;
            // The backslash is already passed, so parseEscape starts on the character after it. An
            // escaped quote is consumed there and cannot end the string.
            if (c == '\\') {
                if (!parseEscape(out)) {
                    return std::nullopt;
                }
            } else {
                out += c;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<JsonValue> parseJson(std::string_view text) {
    return Reader(text).document();
}
