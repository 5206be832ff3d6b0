// UTF-8 bytes of a code point, for building test texts. Any value up to
// 0x1FFFFF is encoded by the bit pattern alone, surrogates and values above
// U+10FFFF included, so tests can make ill-formed text on purpose.
#pragma once

#include <string>

void appendUtf8(std::string& out, char32_t codePoint);
