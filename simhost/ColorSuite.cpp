/*
 * Scales each ink byte by black in unsigned arithmetic, behind a marker byte.
 */
#include "simhost/ColorSuite.h"

namespace simhost {

namespace {

std::uint8_t scaled(unsigned value, unsigned black) {
    // Adding 127 rounds to nearest: 150 with black 100 gives 59, not 58.
    return static_cast<std::uint8_t>((value * black + 127u) / 255u);
}

} // namespace

std::array<std::uint8_t, 4> convert8Rule(const std::array<std::uint8_t, 4>& cmyk) {
    const unsigned black = cmyk[3];
    return {convert8Marker, scaled(cmyk[0], black), scaled(cmyk[1], black), scaled(cmyk[2], black)};
}

} // namespace simhost
