#include "color/DocumentProfileConversion.h"

#include <algorithm>
#include <memory>

#include "color/ColorEncoding.h"
#include "color/ProfileChunkCoding.h"
#include "common/UniqueHandle.h"
#include "entry/CaptureFailure.h"
#include "platform/ColorManagement.h"

namespace {

using UniqueProfile = UniqueHandle<icm::ProfileHandle, icm::closeColorProfile>;
using UniqueTransform = UniqueHandle<icm::TransformHandle, icm::deleteColorTransform>;

UniqueProfile openProfile(icm::Profile profile, const char* failure) {
    UniqueProfile handle(icm::openColorProfile(profile, icm::profileRead, icm::fileShareRead, icm::openExisting));
    if (!handle) {
        throw CaptureFailure(failure);
    }
    return handle;
}

UniqueProfile openDocumentProfile(const void* profileData, std::int32_t profileSize) {
    icm::Profile profile{};
    profile.dwType = icm::profileMemoryBuffer;
    profile.pProfileData = const_cast<void*>(profileData); // the engine only reads it
    profile.cbDataSize = static_cast<icm::Dword>(profileSize);
    return openProfile(profile, "Cannot open document CMYK profile");
}

UniqueProfile openSrgbProfile() {
    Utf16Unit name[icm::maxPathUnits] = {};
    icm::Dword nameBytes = sizeof(name);
    if (!icm::getStandardColorSpaceProfile(icm::standardSrgb, name, &nameBytes)) {
        throw CaptureFailure("Cannot locate sRGB profile");
    }
    name[icm::maxPathUnits - 1] = 0; // the engine's name is terminated; keep it so whatever it wrote
    const std::size_t nameUnits = std::char_traits<Utf16Unit>::length(name);
    icm::Profile profile{};
    profile.dwType = icm::profileFileName;
    profile.pProfileData = name;
    profile.cbDataSize = static_cast<icm::Dword>((nameUnits + 1) * sizeof(Utf16Unit));
    return openProfile(profile, "Cannot open sRGB profile");
}

UniqueTransform createCmykToSrgbTransform(const UniqueProfile& document, const UniqueProfile& srgb) {
    icm::ProfileHandle profiles[2] = {document.get(), srgb.get()};
    icm::Dword intents[1] = {icm::intentRelativeColorimetric};
    UniqueTransform transform(
        icm::createMultiProfileTransform(profiles, 2, intents, 1, icm::bestMode, icm::anyColorModule));
    if (!transform) {
        throw CaptureFailure("Cannot create CMYK to sRGB transform");
    }
    return transform;
}

} // namespace

void encodeInkChunk(const std::uint8_t* pixels, icm::Color* input, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = pixels + std::size_t{i} * 4;
        input[i].cmyk.cyan = encodeInk(pixel[0]);
        input[i].cmyk.magenta = encodeInk(pixel[1]);
        input[i].cmyk.yellow = encodeInk(pixel[2]);
        input[i].cmyk.black = encodeInk(pixel[3]);
    }
}

void decodeRgbChunk(const icm::Color* output, std::uint8_t* pixels, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* pixel = pixels + std::size_t{i} * 4;
        pixel[0] = decodeChannel(output[i].rgb.red);
        pixel[1] = decodeChannel(output[i].rgb.green);
        pixel[2] = decodeChannel(output[i].rgb.blue);
        pixel[3] = 255;
    }
}

void convertWithDocumentProfile(const void* profileData, std::int32_t profileSize, std::uint8_t* sourcePixels,
                                std::uint64_t pixelCount) {
    const UniqueProfile documentProfile = openDocumentProfile(profileData, profileSize);
    const UniqueProfile srgbProfile = openSrgbProfile();
    const UniqueTransform transform = createCmykToSrgbTransform(documentProfile, srgbProfile);
    const auto input = std::make_unique<icm::Color[]>(kProfileChunkColors);
    const auto output = std::make_unique<icm::Color[]>(kProfileChunkColors);

    for (std::uint64_t start = 0; start < pixelCount; start += kProfileChunkColors) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kProfileChunkColors, pixelCount - start));
        std::uint8_t* const chunk = sourcePixels + start * 4;
        encodeInkChunk(chunk, input.get(), count);
        if (!icm::translateColors(transform.get(), input.get(), count, icm::colorCmyk, output.get(), icm::colorRgb)) {
            throw CaptureFailure("CMYK to sRGB conversion failed");
        }
        decodeRgbChunk(output.get(), chunk, count);
    }
}
