/*
 * Turns stored CMYK ink into the sRGB pixels a test expects: loads the sRGB profile from its path,
 * then passes both profiles to the shared converter.
 */
#include "tests/tools/CmykImageReference.h"

#include "tests/color/reference/LittleCmsCmykReference.h"

namespace tooltest {

std::vector<std::uint8_t> referenceCmykImageCapture(const std::vector<std::uint8_t>& ink,
                                                    const std::vector<std::uint8_t>& cmykProfile,
                                                    const std::filesystem::path& srgbProfile) {
    return cmykreference::convertStoredInk(cmykProfile, cmykreference::readProfile(srgbProfile), ink);
}

} // namespace tooltest
