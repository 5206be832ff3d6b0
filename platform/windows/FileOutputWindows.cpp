/*
 * Opens the UTF-16 path unconverted; "wb" empties an existing file.
 */
#include <cstdio>
#include <wchar.h>

#include "platform/FileOutput.h"

std::FILE* openFileForWriting(const Utf16Text& path) {
    return _wfopen(path.c_str(), L"wb");
}
