// The UTF-8 bytes of one code point, appended to `out`. The value is
// encoded by its bit pattern alone: everything up to 0x1FFFFF, surrogates
// and values above U+10FFFF included. Callers that must produce well-formed
// text pass scalar values only; tests make ill-formed text with it on purpose.
#pragma once

#include <string>

inline void appendUtf8(std::string& out, char32_t codePoint) {
    const auto put = [&out](char32_t value) { out += static_cast<char>(value); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}
