// UTF-16 path text to the UTF-8 that this platform's file system takes.
#pragma once

#include <optional>
#include <string>

#include "platform/Utf16Text.h"

// The UTF-8 form of `text`; nothing for text that is not valid UTF-16 (an
// unpaired surrogate) or that holds a NUL, which would name another file.
std::optional<std::string> utf8FileName(const Utf16Text& text);
