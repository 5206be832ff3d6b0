// Turns the output directory from its transport form, percent-encoded UTF-8,
// into the UTF-16 text from which the output paths are built.
#pragma once

#include <string>

#include "platform/Utf16Text.h"

// Percent-decodes `encodedOutputPath` in one pass ('%' and two hexadecimal
// digits give one byte; every other byte, '+' and bytes from 0x80 included,
// stays as it is; a short or bad escape, or an escaped NUL, fails with
// "Invalid encoded path"), then converts the bytes as strict UTF-8 ("Invalid
// output path encoding" when they are not well-formed). The result has no
// terminator.
Utf16Text decodeOutputPath(const std::string& encodedOutputPath);
