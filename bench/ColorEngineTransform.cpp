/*
 * Opens the document's profile from memory and the system's sRGB profile by name, joins them into
 * one transform and converts colours with it. The constructor either completes all three handles
 * or throws, so translate can rely on the transform.
 */
#include "bench/ColorEngineTransform.h"

#include <stdexcept>
#include <string>

namespace {

// The size is in bytes for both kinds of source; the caller owns the handle returned.
icm::ProfileHandle open(icm::Dword type, void* data, icm::Dword size) {
    icm::Profile profile{};
    profile.dwType = type;
    profile.pProfileData = data;
    profile.cbDataSize = size;
    return icm::openColorProfile(profile, icm::profileRead, icm::fileShareRead, icm::openExisting);
}

} // namespace

ColorEngineTransform::ColorEngineTransform(const void* profileData, std::int32_t profileSize)
    : document_(open(icm::profileMemoryBuffer, const_cast<void*>(profileData), static_cast<icm::Dword>(profileSize))) {
    if (!document_) {
        throw std::runtime_error("the colour engine cannot open the CMYK profile");
    }
    Utf16Unit name[icm::maxPathUnits] = {};
    // In bytes, not in UTF-16 units.
    icm::Dword nameBytes = sizeof(name);
    if (!icm::getStandardColorSpaceProfile(icm::standardSrgb, name, &nameBytes)) {
        throw std::runtime_error("the colour engine has no sRGB profile");
    }
    const std::size_t units = std::char_traits<Utf16Unit>::length(name);
    // The size includes the terminating zero, hence units + 1.
    srgb_ = decltype(srgb_)(open(icm::profileFileName, name, static_cast<icm::Dword>((units + 1) * sizeof(Utf16Unit))));
    if (!srgb_) {
        throw std::runtime_error("the colour engine cannot open its sRGB profile");
    }
    // The order sets the direction, from the document to sRGB.
    icm::ProfileHandle profiles[2] = {document_.get(), srgb_.get()};
    icm::Dword intents[1] = {icm::intentRelativeColorimetric};
    transform_ = decltype(transform_)(
        icm::createMultiProfileTransform(profiles, 2, intents, 1, icm::bestMode, icm::anyColorModule));
    if (!transform_) {
        // Handles already opened are closed when a throw here destroys the members.
        throw std::runtime_error("the colour engine cannot make the CMYK to sRGB transform");
    }
}

void ColorEngineTransform::translate(icm::Color* input, std::uint32_t count, icm::Color* output) const {
    if (!icm::translateColors(transform_.get(), input, count, icm::colorCmyk, output, icm::colorRgb)) {
        throw std::runtime_error("TranslateColors failed");
    }
}
