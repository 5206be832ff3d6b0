// Opening a file for writing by its UTF-16 path.
#pragma once

#include <cstdio>

#include "platform/Utf16Text.h"

// Opens `path` in mode "wb": write only, no newline translation, created if
// missing and cut to length 0 if present. Returns null when it cannot be
// opened. The caller closes it with fclose.
std::FILE* openFileForWriting(const Utf16Text& path);
