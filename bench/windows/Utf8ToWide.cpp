/*
 * Converts in two calls, the first to count the UTF-16 units and the second to fill them.
 */
#include "bench/windows/Utf8ToWide.h"

#include <windows.h>

#include <stdexcept>

std::wstring utf8ToWide(const std::string& text) {
    // MultiByteToWideChar rejects a length of 0.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // Malformed UTF-8 gives 0 here and throws.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (units <= 0) {
        throw std::runtime_error("not UTF-8: " + text);
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
    return wide;
}
