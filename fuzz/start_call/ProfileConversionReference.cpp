/*
 * Converts CMYK pixels in place with a reference transform, rebuilding it only when the profile
 * bytes or the sRGB path differ from the last call's or no transform is held. The cache has no
 * lock, so calls must not overlap.
 */
#include "fuzz/start_call/ProfileConversionReference.h"

#include <memory>

#include "tests/color/reference/LittleCmsCmykReference.h"

namespace fuzzcheck {

namespace {

// The last transform built, kept for the next call with the same profiles:
// most inputs use the one real profile.
struct CachedTransform {
    std::vector<std::uint8_t> profile;
    std::string srgbFile;
    std::unique_ptr<cmykreference::Transform> transform;
};

CachedTransform& cache() {
    static CachedTransform cached;
    return cached;
}

std::unique_ptr<cmykreference::Transform> build(const std::vector<std::uint8_t>& profile, const std::string& srgbFile) {
    try {
        return cmykreference::Transform::make(profile, cmykreference::readProfile(srgbFile));
    } catch (const std::runtime_error&) {
        return nullptr; // no sRGB profile file
    }
}

} // namespace

bool convertThroughProfile(const std::vector<std::uint8_t>& profile, std::int32_t profileSize,
                           const std::string& srgbFile, std::vector<std::uint8_t>& rgba) {
    if (profileSize < 1 || static_cast<std::size_t>(profileSize) > profile.size()) {
        return false;
    }
    // Only the claimed bytes are used, both to build and as the cache key, so one profile with two
    // different sizes counts as two profiles.
    const std::vector<std::uint8_t> bytes(profile.begin(), profile.begin() + profileSize);
    CachedTransform& cached = cache();
    // A failed build leaves the transform null, so the same profiles are tried again on the next
    // call rather than remembered as failing.
    if (!cached.transform || cached.profile != bytes || cached.srgbFile != srgbFile) {
        cached.transform = build(bytes, srgbFile);
        cached.profile = bytes;
        cached.srgbFile = srgbFile;
    }
    if (!cached.transform) {
        return false;
    }
    cached.transform->convertHostCmyk(rgba);
    return true;
}

} // namespace fuzzcheck
