/*
 * Walks the UTF-16 units once, joining each surrogate pair into one code point before it is
 * appended as UTF-8, and gives up at the first unit that breaks the rules.
 */
#include "platform/native/Utf8FileNames.h"

#include <cstddef>

#include "common/Utf8Encoding.h"

std::optional<std::string> utf8FileName(const Utf16Text& text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if ((codePoint >= 0xDC00 && codePoint <= 0xDFFF) || codePoint == 0) {
            return std::nullopt;
        }
        appendUtf8(utf8, codePoint);
    }
    return utf8;
}
