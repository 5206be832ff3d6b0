#include "tests/tools/CmykReference.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/color/reference/CmykReference.h"

namespace tooltest {

std::vector<std::uint8_t> referenceCmykToSrgb(const std::vector<std::uint8_t>& ink,
                                              const std::vector<std::uint8_t>& cmykProfile,
                                              const std::filesystem::path& srgbProfile) {
    return cmykreference::convertStoredInk(cmykProfile, cmykreference::readProfile(srgbProfile), ink);
}

std::filesystem::path nativeSrgbProfile() {
    for (const char* candidate : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"}) {
        if (std::filesystem::exists(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no sRGB profile on this machine");
}

std::filesystem::path wineSrgbProfile() {
    const char* prefix = std::getenv("QBV_WINEPREFIX");
    const std::filesystem::path root = prefix != nullptr ? prefix : QBV_SOURCE_DIR "/build/wine-prefix";
    return root / "drive_c/windows/system32/spool/drivers/color/srgb color space profile.icm";
}

} // namespace tooltest
