// The colour engine's CMYK to sRGB transform for a document profile, opened
// with the same calls and values as the module's profile way (natively the
// Little CMS substitute, on Windows the system's engine). Used by the floor
// of the profile way and to check the module's output.
#pragma once

#include <cstdint>

#include "common/UniqueHandle.h"
#include "platform/ColorManagement.h"

class ColorEngineTransform {
public:
    // Throws std::runtime_error when a profile or the transform cannot be made.
    ColorEngineTransform(const void* profileData, std::int32_t profileSize);

    // TranslateColors of `count` CMYK entries into RGB entries; throws when it fails.
    void translate(icm::Color* input, std::uint32_t count, icm::Color* output) const;

private:
    UniqueHandle<icm::ProfileHandle, icm::closeColorProfile> document_;
    UniqueHandle<icm::ProfileHandle, icm::closeColorProfile> srgb_;
    UniqueHandle<icm::TransformHandle, icm::deleteColorTransform> transform_;
};
