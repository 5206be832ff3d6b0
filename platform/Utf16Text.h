// UTF-16 text as the platform's file functions take it: wchar_t on Windows,
// where it is 16 bits wide, char16_t elsewhere.
#pragma once

#include <string>

#if defined(_WIN32)
using Utf16Unit = wchar_t;
#else
using Utf16Unit = char16_t;
#endif
static_assert(sizeof(Utf16Unit) == 2);

using Utf16Text = std::basic_string<Utf16Unit>;
