// The simulated host's colour-space suite: the rule by which Convert8 turns
// CMYK colours into RGB, which tests can compute for themselves.
#pragma once

#include <array>
#include <cstdint>

namespace simhost {

// Byte 0 of every colour that Convert8 has converted to RGB.
inline constexpr std::uint8_t convert8Marker = 0xC8;

// Convert8 from CMYK (space 2) to RGB (space 0) of one colour. The input
// bytes are cyan, magenta, yellow, black as the host delivers them (255 is no
// ink). The output is { convert8Marker, red, green, blue } with
//   red = (cyan * black + 127) / 255, green = (magenta * black + 127) / 255,
//   blue = (yellow * black + 127) / 255.
std::array<std::uint8_t, 4> convert8Rule(const std::array<std::uint8_t, 4>& cmyk);

} // namespace simhost
