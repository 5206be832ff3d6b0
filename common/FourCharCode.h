// Four-character codes: the 32-bit integer whose most significant byte is
// the first character ('pDir' is 0x70446972).
#pragma once

#include <cstdint>

constexpr std::uint32_t fourCharCode(const char (&text)[5]) noexcept {
    return (std::uint32_t{static_cast<unsigned char>(text[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(text[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(text[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(text[3])};
}

static_assert(fourCharCode("pDir") == 0x70446972);
