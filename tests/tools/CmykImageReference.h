// What a CMYK capture of an image file through the profile way must give,
// by the colour tests' Little CMS reference, and the sRGB profile that both
// builds' engines convert into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/color/reference/LittleCmsCmykReference.h"

namespace tooltest {

// `ink` holds four bytes a pixel as an image file stores them (0 = no ink);
// the result is four bytes a pixel, R, G, B and 255.
std::vector<std::uint8_t> referenceCmykImageCapture(const std::vector<std::uint8_t>& ink,
                                                    const std::vector<std::uint8_t>& cmykProfile,
                                                    const std::filesystem::path& srgbProfile);

// Wine's own sRGB profile, which both builds' engines convert into.
using cmykreference::wineSrgbProfile;

} // namespace tooltest
