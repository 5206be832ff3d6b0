// 8-bit PNG files written fast: every row with the Up filter, the rows cut
// into up to four bands that are filtered and compressed at zlib's fastest
// level each on a thread of its own, and joined into the one zlib stream the
// format wants (each band but the last ends in a sync flush, so that the
// next one starts on a byte; the Adler-32 checksums are combined), the stream
// cut into IDAT chunks of 1 MiB. Lossless like any PNG; the file is some 40 %
// larger than the smallest one, for a fraction of the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace imaging {

enum class FastPngColour : std::uint8_t {
    gray = 0, // one byte a pixel
    rgb = 2,  // R, G, B
    rgba = 6, // R, G, B, A (straight alpha)
};

// The bytes of the PNG file: width x height pixels of `colour` from `pixels`,
// rows top-down with no gap. Throws ImageError when the sizes disagree.
std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels);

// The same, written to `path`. Throws ImageError.
void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  std::span<const std::uint8_t> pixels);

// How many bands the encoder cuts `bytes` of `rows` rows into: one a MiB,
// at most four, at most one a core, at most one a row; at least one.
std::uint32_t fastPngBandCount(std::size_t bytes, std::uint32_t rows);

} // namespace imaging
