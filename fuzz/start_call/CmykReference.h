// What converting CMYK pixels through a document profile must give: the
// 16-bit relative colorimetric transform of Little CMS without
// optimisation (the numbers of the Windows engine, see the design notes),
// with the host's inverted ink bytes turned into ink words and the RGB
// words rounded to the nearest byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzcheck {

// Converts the pixels of `rgba` (CMYK in the four lanes) in place into red,
// green, blue and 255. Returns false, leaving them as they are, when no
// transform can be built from the first `profileSize` bytes of `profile`
// to the sRGB profile file.
bool convertThroughProfile(const std::vector<std::uint8_t>& profile, std::int32_t profileSize,
                           const std::string& srgbFile, std::vector<std::uint8_t>& rgba);

} // namespace fuzzcheck
