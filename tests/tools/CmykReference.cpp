/*
 * Gives tests the expected sRGB result for stored CMYK ink; the sRGB profile is read on each call,
 * while the CMYK one arrives as bytes.
 */
#include "tests/tools/CmykReference.h"

#include "tests/color/reference/CmykReference.h"

namespace tooltest {

std::vector<std::uint8_t> referenceCmykToSrgb(const std::vector<std::uint8_t>& ink,
                                              const std::vector<std::uint8_t>& cmykProfile,
                                              const std::filesystem::path& srgbProfile) {
    return cmykreference::convertStoredInk(cmykProfile, cmykreference::readProfile(srgbProfile), ink);
}

} // namespace tooltest
