// An independent computation of what a CMYK capture through an embedded
// profile must write, with Little CMS 2 as the colour engine: the same
// profiles, a 16-bit transform TYPE_CMYK_16 -> TYPE_RGB_16, relative
// colorimetric intent and cmsFLAGS_NOOPTIMIZE. Wine's colour engine is Little
// CMS with that flag, so for the same two profiles its numbers and these are
// the same, bit for bit.
//
// The encodings are written out here on their own, not taken from the
// module: a host byte b (255 = no ink) goes to the engine as 65535 - 257 * b,
// and an engine word v comes back as (v + 128) / 257.
//
//   const auto cmyk = cmykreference::readProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
//   const auto srgb = cmykreference::readProfile("/usr/share/color/icc/sRGB.icc");
//   const auto rgba = cmykreference::convertHostCmyk(cmyk, srgb, hostCmyk);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace cmykreference {

// One CMYK to sRGB transform of the reference, for many conversions.
class Transform {
public:
    // Null when either profile cannot be opened or is not of its colour
    // space (CMYK, RGB), or when the engine makes no transform of them.
    static std::unique_ptr<Transform> make(std::span<const std::uint8_t> cmykProfile,
                                           std::span<const std::uint8_t> srgbProfile);
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // In place: four bytes a pixel, cyan, magenta, yellow, black as the host
    // delivers them, become red, green, blue and 255.
    void convertHostCmyk(std::span<std::uint8_t> pixels) const;

private:
    explicit Transform(void* engineTransform) : transform_(engineTransform) {}
    void* transform_;
};

// The Wine prefix that the project's scripts use: QBV_WINEPREFIX, else
// build/wine-prefix in the source tree.
std::filesystem::path winePrefix();
// The prefix's own sRGB profile, into which the module under Wine converts
// (it exists once the prefix is made).
std::filesystem::path prefixSrgbProfile();
// Wine's own sRGB profile, into which both builds' engines convert: the
// prefix's, or before there is a prefix the build's copy taken from the Wine
// installation. Throws std::runtime_error when there is neither.
std::filesystem::path wineSrgbProfile();

// The whole file; throws std::runtime_error when it cannot be read or is empty.
std::vector<std::uint8_t> readProfile(const std::filesystem::path& path);

// `hostCmyk` holds four bytes a pixel, cyan, magenta, yellow, black, as the
// host delivers them (255 = no ink, 0 = full ink). Returns four bytes a
// pixel: red, green, blue and 255. Throws std::runtime_error when a profile
// cannot be opened or the transform cannot be made.
std::vector<std::uint8_t> convertHostCmyk(std::span<const std::uint8_t> cmykProfile,
                                          std::span<const std::uint8_t> srgbProfile,
                                          std::span<const std::uint8_t> hostCmyk);

// The same for ink as image files store it (0 = no ink, 255 = full ink),
// which a host inverts byte by byte before it delivers it.
std::vector<std::uint8_t> convertStoredInk(std::span<const std::uint8_t> cmykProfile,
                                           std::span<const std::uint8_t> srgbProfile,
                                           std::span<const std::uint8_t> storedInk);

} // namespace cmykreference
