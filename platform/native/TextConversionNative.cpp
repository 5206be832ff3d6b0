// A strict UTF-8 decoder that accepts and rejects exactly what Windows'
// MultiByteToWideChar does with MB_ERR_INVALID_CHARS: well-formed UTF-8 as
// the Unicode standard defines it (table 3-7), nothing else.
#include "platform/TextConversion.h"

#include <cstddef>

namespace {

// Decodes one sequence starting at `text`; returns its length in bytes and
// stores the code point, or returns 0 for an ill-formed sequence.
std::size_t decodeSequence(const unsigned char* text, char32_t& codePoint) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) {
            secondLow = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            secondHigh = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            secondLow = 0x90; // no overlong forms
        } else if (lead == 0xF4) {
            secondHigh = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0; // a continuation byte, an overlong lead (C0, C1) or F5..FF
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = text[i]; // a NUL terminator fails the range test below
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (next < low || next > high) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return length;
}

} // namespace

int utf8ToUtf16(const char* source, Utf16Unit* destination, int capacity) {
    const auto* text = reinterpret_cast<const unsigned char*>(source);
    int units = 0;
    auto put = [&](char32_t unit) {
        if (destination != nullptr) {
            if (units >= capacity) {
                return false;
            }
            destination[units] = static_cast<Utf16Unit>(unit);
        }
        ++units;
        return true;
    };
    std::size_t at = 0;
    for (;;) {
        char32_t codePoint = 0;
        const std::size_t length = decodeSequence(text + at, codePoint);
        if (length == 0) {
            return 0;
        }
        at += length;
        bool stored = false;
        if (codePoint >= 0x10000) {
            const char32_t offset = codePoint - 0x10000;
            stored = put(0xD800 + (offset >> 10)) && put(0xDC00 + (offset & 0x3FF));
        } else {
            stored = put(codePoint);
        }
        if (!stored) {
            return 0;
        }
        if (codePoint == 0) {
            return units;
        }
    }
}
