// The images the tool benchmark captures, made afresh for each size: a
// photo-like RGBA PNG (smooth colour, fine noise, an alpha ramp), an RGB
// JPEG and a CMYK TIFF of the same kind of content, the TIFF with a CMYK
// profile embedded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace toolbench {

enum class ImageKind { rgbaPng, cmykTiff, rgbJpeg };

const char* imageKindTitle(ImageKind kind);

// `channels` samples a pixel of photo-like content, rows top-down; with
// `alphaRamp` the last channel runs from clear at the left to opaque at the right.
std::vector<std::uint8_t> photoLikeSamples(std::uint32_t side, std::uint32_t channels, bool alphaRamp);
std::vector<std::uint8_t> photoLikeSamples(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                           bool alphaRamp);

// Writes the image of `kind`, `side` x `side` pixels, to `path`.
void makeBenchImage(ImageKind kind, std::uint32_t side, const std::vector<std::uint8_t>& cmykProfile,
                    const std::filesystem::path& path);
void makeBenchImage(ImageKind kind, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& cmykProfile, const std::filesystem::path& path);

} // namespace toolbench
