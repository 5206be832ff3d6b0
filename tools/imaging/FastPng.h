// 8-bit PNG files written fast: every row with the Up filter, the rows cut
// into up to four bands that are filtered and compressed at zlib's fastest
// level each on a thread of its own, and joined into the one zlib stream the
// format wants (each band but the last ends in a sync flush, so that the
// next one starts on a byte; the Adler-32 checksums are combined), the stream
// cut into IDAT chunks of 1 MiB. Lossless like any PNG; the file is some 40 %
// larger than the smallest one, for a fraction of the time.
//
// The rows come from a source a slice at a time (about 1 MiB of them a band),
// and the first band goes to the file as it is compressed: what is held is
// the slices and the later bands' compressed bytes until their turn, not the
// image. How the rows are sliced does not change a byte of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace imaging {

enum class FastPngColour : std::uint8_t {
    gray = 0, // one byte a pixel
    rgb = 2,  // R, G, B
    rgba = 6, // R, G, B, A (straight alpha)
};

// Puts rows [first, end) of the image, rows top-down with no gap, at `into`.
// Called from several threads at once, for rows that do not overlap; throws
// what it likes, and the encoding ends with it.
using FastPngSource = std::function<void(std::uint32_t first, std::uint32_t end, std::uint8_t* into)>;
// Takes the file's next bytes, in order, on the calling thread.
using FastPngSink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

inline constexpr std::size_t fastPngSliceBytes = std::size_t{1} << 20;

// The PNG file of width x height pixels of `colour` from `source`, given to
// `sink`. Throws ImageError, or what the source or the sink throws.
void encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour, const FastPngSource& source,
                   const FastPngSink& sink, std::size_t sliceBytes = fastPngSliceBytes);

// The bytes of the PNG file: width x height pixels of `colour` from `pixels`,
// rows top-down with no gap. Throws ImageError when the sizes disagree.
std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels,
                                        std::size_t sliceBytes = fastPngSliceBytes);

// The same, written to `path`, from memory or from a source; every byte
// written also goes to `written` when it is given (a checksum of the file as
// it is written). Throws ImageError naming the file and the system's reason.
void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  std::span<const std::uint8_t> pixels);
void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  const FastPngSource& source, const FastPngSink& written = {});

// How many bands the encoder cuts `bytes` of `rows` rows into: one a MiB,
// at most four, at most one a row; at least one. The cores do not count, so
// that a picture has the same bytes on every machine.
std::uint32_t fastPngBandCount(std::size_t bytes, std::uint32_t rows);

} // namespace imaging
