// Strict UTF-8 to UTF-16 conversion, with the contract of Windows'
// MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, -1, ...).
#pragma once

#include <cstdint>

#include "platform/Utf16Text.h"

// Converts the NUL-terminated UTF-8 text `source`, its terminator included.
// With `destination` null (and `capacity` 0) returns the number of UTF-16
// units needed; otherwise writes them and returns how many were written.
// Returns 0 when `source` is not well-formed UTF-8 (stray continuation bytes,
// truncated sequences, overlong forms, encoded surrogates, values above
// U+10FFFF) or when `capacity` is too small.
int utf8ToUtf16(const char* source, Utf16Unit* destination, int capacity);
