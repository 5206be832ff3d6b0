/*
 * Converts through MultiByteToWideChar; the length -1 makes the count include the terminator.
 */
#include <windows.h>

#include "platform/TextConversion.h"

int utf8ToUtf16(const char* source, Utf16Unit* destination, int capacity) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, -1, destination, capacity);
}
