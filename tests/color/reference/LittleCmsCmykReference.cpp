/*
 * Computes expected RGBA bytes for CMYK pixels with Little CMS. The free conversion functions
 * build a Transform from two in-memory profiles, run it once over a copy of the input and drop it;
 * a caller with many buffers can keep a Transform and convert each in place. Stored ink is
 * inverted first and then takes the same path as host bytes. The path functions choose which sRGB
 * profile file to use, and readProfile loads a profile for the conversions.
 */
#include "tests/color/reference/LittleCmsCmykReference.h"

#include <lcms2.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/common/WholeFile.h"

namespace cmykreference {
namespace {

// unique_ptr skips the deleter for a null pointer, so a failed open never reaches cmsCloseProfile.
struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, CloseProfile>;

// A profile of another colour space is closed here and reported as null, so the caller needs only
// one test for both failures.
Profile openProfile(std::span<const std::uint8_t> bytes, cmsColorSpaceSignature space) {
    Profile profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (profile && cmsGetColorSpace(profile.get()) != space) {
        profile.reset();
    }
    return profile;
}

} // namespace

std::unique_ptr<Transform> Transform::make(std::span<const std::uint8_t> cmykProfile,
                                           std::span<const std::uint8_t> srgbProfile) {
    const Profile from = openProfile(cmykProfile, cmsSigCmykData);
    const Profile to = openProfile(srgbProfile, cmsSigRgbData);
    if (!from || !to) {
        return nullptr;
    }
    // The finished transform does not need the profiles any more, so both may close when this
    // function returns.
    void* transform = cmsCreateTransform(from.get(), TYPE_CMYK_16, to.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE);
    // The constructor is private, which rules out std::make_unique.
    return transform == nullptr ? nullptr : std::unique_ptr<Transform>(new Transform(transform));
}

Transform::~Transform() {
    cmsDeleteTransform(transform_);
}

void Transform::convertHostCmyk(std::span<std::uint8_t> pixels) const {
    // Rounds down: one to three bytes left over at the end stay as they were.
    const std::size_t count = pixels.size() / 4;
    std::vector<cmsUInt16Number> ink(count * 4);
    for (std::size_t i = 0; i < ink.size(); ++i) {
        // 255 (no ink) -> 0, 0 (full ink) -> 65535.
        ink[i] = static_cast<cmsUInt16Number>(257u * (255u - pixels[i]));
    }
    std::vector<cmsUInt16Number> rgb(count * 3);
    cmsDoTransform(transform_, ink.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
    for (std::size_t p = 0; p < count; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 128, half of 257, rounds to the nearest byte: 32767 gives 127 and 32768 gives
            // 128. The sum is unsigned int, so 65535 does not wrap and gives 255.
            pixels[4 * p + c] = static_cast<std::uint8_t>((rgb[3 * p + c] + 128u) / 257u);
        }
        pixels[4 * p + 3] = 255;
    }
}

std::filesystem::path winePrefix() {
    const char* configured = std::getenv("QBV_WINEPREFIX");
    // A variable that is set but empty counts as unset.
    return configured != nullptr && *configured != '\0' ? std::filesystem::path(configured)
                                                        : std::filesystem::path(QBV_SOURCE_DIR) / "build/wine-prefix";
}

std::filesystem::path prefixSrgbProfile() {
    return winePrefix() / "drive_c/windows/system32/spool/drivers/color/srgb color space profile.icm";
}

std::filesystem::path wineSrgbProfile() {
    const std::filesystem::path installed = prefixSrgbProfile();
    if (std::filesystem::exists(installed)) {
        return installed;
    }
    if (std::filesystem::exists(QBV_WINE_SRGB_PROFILE)) {
        return QBV_WINE_SRGB_PROFILE;
    }
    // The last two literals are joined at compile time, so QBV_WINE_SRGB_PROFILE has to be a
    // string literal.
    throw std::runtime_error("no Wine sRGB profile: neither " + installed.string() + " nor " QBV_WINE_SRGB_PROFILE);
}

std::vector<std::uint8_t> readProfile(const std::filesystem::path& path) {
    toolcommon::FileContents<std::vector<std::uint8_t>> read = toolcommon::tryReadFileBytes(path);
    if (!read.whole()) {
        throw std::runtime_error("reference: " + read.error);
    }
    if (read.bytes.empty()) {
        throw std::runtime_error("reference: cannot read " + path.string() + ": it is empty");
    }
    // A member of a local is not moved implicitly on return; without std::move the bytes would be
    // copied.
    return std::move(read.bytes);
}

std::vector<std::uint8_t> convertHostCmyk(std::span<const std::uint8_t> cmykProfile,
                                          std::span<const std::uint8_t> srgbProfile,
                                          std::span<const std::uint8_t> hostCmyk) {
    // Checked before the profiles are opened, and raised as invalid_argument rather than
    // runtime_error. Empty input passes, but still needs two usable profiles.
    if (hostCmyk.size() % 4 != 0) {
        throw std::invalid_argument("reference: CMYK pixels come in fours");
    }
    const std::unique_ptr<Transform> transform = Transform::make(cmykProfile, srgbProfile);
    if (!transform) {
        throw std::runtime_error("reference: cannot make the CMYK to sRGB transform of these profiles");
    }
    std::vector<std::uint8_t> rgba(hostCmyk.begin(), hostCmyk.end());
    transform->convertHostCmyk(rgba);
    return rgba;
}

std::vector<std::uint8_t> convertStoredInk(std::span<const std::uint8_t> cmykProfile,
                                           std::span<const std::uint8_t> srgbProfile,
                                           std::span<const std::uint8_t> storedInk) {
    std::vector<std::uint8_t> delivered(storedInk.begin(), storedInk.end());
    for (std::uint8_t& byte : delivered) {
        // Stored 255 (full ink) becomes host 0, which the conversion then scales to 65535.
        byte = static_cast<std::uint8_t>(255u - byte);
    }
    return convertHostCmyk(cmykProfile, srgbProfile, delivered);
}

} // namespace cmykreference
