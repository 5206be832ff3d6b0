/*
 * Builds the quoted string in one pass from left to right, copying, escaping or replacing as each
 * lead byte demands.
 */
#include "tools/common/JsonString.h"

#include "tools/common/Utf8Sequence.h"

namespace toolcommon {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        if (c < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
            ++at;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        if (const std::size_t length = utf8SequenceLength(text, at); length > 0) {
            out.append(text, at, length);
            at += length;
        } else {
            // Moving on one byte lets the next one start a valid sequence.
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out + "\"";
}

} // namespace toolcommon
