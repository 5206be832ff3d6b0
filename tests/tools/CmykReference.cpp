#include "tests/tools/CmykReference.h"

#include <lcms2.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tooltest {

std::vector<std::uint8_t> referenceCmykToSrgb(const std::vector<std::uint8_t>& ink,
                                              const std::vector<std::uint8_t>& cmykProfile,
                                              const std::filesystem::path& srgbProfile) {
    struct ProfileClose {
        void operator()(void* profile) const { cmsCloseProfile(profile); }
    };
    struct TransformDelete {
        void operator()(void* transform) const { cmsDeleteTransform(transform); }
    };
    std::unique_ptr<void, ProfileClose> from(
        cmsOpenProfileFromMem(cmykProfile.data(), static_cast<cmsUInt32Number>(cmykProfile.size())));
    std::unique_ptr<void, ProfileClose> to(cmsOpenProfileFromFile(srgbProfile.c_str(), "r"));
    if (!from || !to) {
        throw std::runtime_error("cannot open the reference profiles");
    }
    std::unique_ptr<void, TransformDelete> transform(cmsCreateTransform(
        from.get(), TYPE_CMYK_16, to.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    if (!transform) {
        throw std::runtime_error("cannot make the reference transform");
    }
    const std::size_t pixels = ink.size() / 4;
    std::vector<std::uint16_t> in(pixels * 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<std::uint16_t>(257 * ink[i]);
    }
    std::vector<std::uint16_t> out(pixels * 3);
    cmsDoTransform(transform.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            rgba[4 * p + c] = static_cast<std::uint8_t>((out[3 * p + c] + 128u) / 257u);
        }
        rgba[4 * p + 3] = 255;
    }
    return rgba;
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
