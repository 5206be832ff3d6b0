// What converting CMYK pixels through a document profile must give, by the
// colour tests' Little CMS reference (tests/color/reference), with the last
// transform kept for the next input.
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
