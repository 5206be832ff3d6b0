// 8-bit PNG files written fast: every row with the Up filter, the whole image
// compressed in one go by libdeflate at its fastest level, the stream cut
// into IDAT chunks of 1 MiB. Lossless like any PNG; the file is some 10 %
// larger than the smallest one, for a tenth of the time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qbv::imaging {

enum class FastPngColour : std::uint8_t {
    gray = 0,  // one byte a pixel
    rgb = 2,   // R, G, B
    rgba = 6,  // R, G, B, A (straight alpha)
};

// The bytes of the PNG file: width x height pixels of `colour` from `pixels`,
// rows top-down with no gap. Throws ImageError when the sizes disagree.
std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels);

// The same, written to `path`. Throws ImageError.
void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  FastPngColour colour, std::span<const std::uint8_t> pixels);

} // namespace qbv::imaging
