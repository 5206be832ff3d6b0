/*
 * Encodes text byte by byte for use in a request, leaving '/' as it is so that a path keeps its
 * components.
 */
#include "tests/support/PercentEncoding.h"

std::string percentEncode(const std::string& utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : utf8) {
        // As unsigned, bytes from 0x80 up index the digit table correctly: 0xE9 gives 'E', then
        // '9'.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}
