/*
 * Converts inverted CMYK bytes to RGB in place through a Little CMS transform. The entry point
 * checks the profile length, rebuilds the cached transform when the profile bytes or the sRGB path
 * differ from the last call, then widens the bytes to 16-bit ink words, transforms them and
 * narrows the result. The pixel buffer is first written after a transform exists, so a refused
 * call leaves it untouched.
 */
#include "fuzz/start_call/CmykReference.h"

#include <lcms2.h>

#include <memory>

namespace fuzzcheck {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// The last transform built, kept for the next call with the same profile:
// most inputs use the one real profile.
struct CachedTransform {
    std::vector<std::uint8_t> profile;
    std::string srgbFile;
    Transform transform;
};

CachedTransform& cache() {
    static CachedTransform cached;
    return cached;
}

Transform build(const std::vector<std::uint8_t>& profileBytes, const std::string& srgbFile) {
    const Profile document(cmsOpenProfileFromMem(profileBytes.data(), static_cast<cmsUInt32Number>(profileBytes.size())));
    const Profile srgb(cmsOpenProfileFromFile(srgbFile.c_str(), "r"));
    if (!document || !srgb || cmsGetColorSpace(document.get()) != cmsSigCmykData ||
        cmsGetColorSpace(srgb.get()) != cmsSigRgbData) {
        return nullptr;
    }
    // The transform does not need its profiles once it is created, so both may close when this
    // function returns.
    return Transform(cmsCreateTransform(document.get(), TYPE_CMYK_16, srgb.get(), TYPE_RGB_16,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
}

} // namespace

bool convertThroughProfile(const std::vector<std::uint8_t>& profile, std::int32_t profileSize,
                           const std::string& srgbFile, std::vector<std::uint8_t>& rgba) {
    if (profileSize < 1 || static_cast<std::size_t>(profileSize) > profile.size()) {
        return false;
    }
    const std::vector<std::uint8_t> bytes(profile.begin(), profile.begin() + profileSize);
    CachedTransform& cached = cache();
    // A failed build leaves the transform null, so the same profile is tried again on the next
    // call instead of counting as cached.
    if (!cached.transform || cached.profile != bytes || cached.srgbFile != srgbFile) {
        cached.transform = build(bytes, srgbFile);
        cached.profile = bytes;
        cached.srgbFile = srgbFile;
    }
    if (!cached.transform) {
        return false;
    }
    const std::size_t pixels = rgba.size() / 4;
    std::vector<std::uint16_t> ink(pixels * 4);
    for (std::size_t i = 0; i < ink.size(); ++i) {
        ink[i] = static_cast<std::uint16_t>(65535u - 257u * rgba[i]); // 255 (no ink) -> 0
    }
    std::vector<std::uint16_t> rgb(pixels * 3);
    cmsDoTransform(cached.transform.get(), ink.data(), rgb.data(), static_cast<cmsUInt32Number>(pixels));
    for (std::size_t i = 0; i < pixels; ++i) {
        for (std::size_t lane = 0; lane < 3; ++lane) {
            // Adding 128 before dividing by 257 rounds to the nearest byte: 128 gives 0, 129 gives
            // 1 and 65535 gives 255.
            rgba[4 * i + lane] = static_cast<std::uint8_t>((rgb[3 * i + lane] + 128u) / 257u);
        }
        rgba[4 * i + 3] = 255;
    }
    return true;
}

} // namespace fuzzcheck
