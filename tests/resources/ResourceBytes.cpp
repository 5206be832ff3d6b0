/*
 * Encodes values into the byte forms used for expected data, and formats bytes, offsets and codes
 * for failure messages. The encoders return Bytes that operator+ chains into longer fields, and
 * storedCode and codeText are opposites once the stored bytes have been read as a little-endian
 * value.
 */
#include "tests/resources/ResourceBytes.h"

#include <algorithm>
#include <cstdio>

Bytes le16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Needs at least four characters, as at() throws on a shorter code; further ones are ignored.
Bytes storedCode(std::string_view code) {
    return {static_cast<std::uint8_t>(code.at(3)), static_cast<std::uint8_t>(code.at(2)),
            static_cast<std::uint8_t>(code.at(1)), static_cast<std::uint8_t>(code.at(0))};
}

// The length must fit in its single byte, so the text may have at most 255 characters.
Bytes pascalString(std::string_view text) {
    Bytes bytes(text.size() + 1);
    bytes[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

Bytes cString(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Takes `left` by value, so a chain of additions keeps extending one moved vector.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.append(digits);
    }
    // "(none)" keeps an empty field visible in a message.
    return text.empty() ? "(none)" : text;
}

std::string hexOffset(std::size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%02zx", offset);
    return text;
}

std::string codeText(std::uint32_t code) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto character = static_cast<char>((code >> shift) & 0xFF);
        // Bytes from 0x80 up become '?' whether char is signed or not: they fail the first test as
        // negatives, the second otherwise.
        text += (character >= 0x20 && character < 0x7F) ? character : '?';
    }
    return text + "'";
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

bool anyContains(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
