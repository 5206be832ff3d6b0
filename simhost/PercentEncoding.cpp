/*
 * Encodes a path byte by byte, so a character of several UTF-8 bytes becomes several %XX groups.
 */
#include "simhost/PercentEncoding.h"

namespace simhost {

std::string percentEncode(const std::string& utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(utf8.size());
    for (const char c : utf8) {
        // A plain char may be negative, while the digit lookups need 0 to 15: byte 0xC3 gives 12
        // and 3, hence %C3.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace simhost
