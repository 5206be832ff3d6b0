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

std::filesystem::path wineSrgbProfile() {
    const char* prefix = std::getenv("QBV_WINEPREFIX");
    const std::filesystem::path root = prefix != nullptr ? prefix : QBV_SOURCE_DIR "/build/wine-prefix";
    const std::filesystem::path installed =
        root / "drive_c/windows/system32/spool/drivers/color/srgb color space profile.icm";
    if (std::filesystem::exists(installed)) {
        return installed;
    }
    if (std::filesystem::exists(QBV_WINE_SRGB_PROFILE)) {
        return QBV_WINE_SRGB_PROFILE; // the build's copy from the Wine installation, before any prefix is made
    }
    throw std::runtime_error("no Wine sRGB profile: neither " + installed.string() + " nor " QBV_WINE_SRGB_PROFILE);
}

} // namespace tooltest
