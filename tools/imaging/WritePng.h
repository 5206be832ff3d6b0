// PNG files from 8-bit (and, for test images, 16-bit) samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace imaging {

enum class PngLayout {
    gray8,  // one byte a pixel
    rgb8,   // R, G, B
    rgba8,  // R, G, B, A (straight alpha)
    gray16, // one 16-bit value a pixel, native byte order
    rgb16,  // three 16-bit values a pixel, native byte order
};

// Writes width x height pixels of `layout` from `samples`, rows top-down
// with no gap. Throws ImageError.
void writePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, PngLayout layout,
              const std::vector<std::uint8_t>& samples);

} // namespace imaging
