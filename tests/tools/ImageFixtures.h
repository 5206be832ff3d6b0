// Small test images made with the same libraries the tool decodes with, and
// an independent reading of the PNGs the tool writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/imaging/WriteTiff.h"

namespace tooltest {

// Interleaved samples of a deterministic pattern: sample s of pixel (x, y)
// differs from its neighbours in x, y and s.
std::vector<std::uint8_t> patternSamples(std::uint32_t width, std::uint32_t height, std::uint32_t samplesPerPixel,
                                         std::uint32_t seed = 0);
std::vector<std::uint8_t> patternSamples16(std::uint32_t width, std::uint32_t height, std::uint32_t samplesPerPixel);

// A TIFF of `width` x `height` pixels of libtiff's PHOTOMETRIC_ `photometric`,
// `samplesPerPixel` samples a pixel; the other fields as TiffPixels has them.
imaging::TiffPixels tiffOf(std::uint32_t width, std::uint32_t height, std::uint16_t photometric,
                           std::uint16_t samplesPerPixel, std::vector<std::uint8_t> samples);

// A baseline (or progressive) JPEG at the highest quality; components 1
// (gray) or 3 (RGB); `app1`, when not empty, written as an APP1 marker segment.
void writeJpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, int components,
               const std::vector<std::uint8_t>& samples, const std::vector<std::uint8_t>& app1 = {},
               bool progressive = false);

// Hostile files are made byte by byte, so that their headers can claim what
// their data does not hold.

// The bytes of a PNG of the given header whose IDAT holds `rows` (the
// filtered rows as stored: a filter byte and the packed samples of each row,
// of each pass when interlaced) compressed at zlib `level`.
// `chunks` (a type and its data each, such as PLTE and tRNS) come between
// IHDR and IDAT.
struct PngChunk {
    const char* type;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> pngBytes(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                                   bool interlaced, const std::vector<std::uint8_t>& rows, int level = 9,
                                   const std::vector<PngChunk>& chunks = {});
// The stored rows of 8-bit `samples`, `bytesPerPixel` a pixel, each with
// filter 0; in the seven passes of Adam7 when interlaced.
std::vector<std::uint8_t> storedPngRows(std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel,
                                        const std::vector<std::uint8_t>& samples, bool interlaced);

// A TIFF entry: tag, type (3 SHORT, 4 LONG) and values.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
};
// A little-endian TIFF: the header, then `data` at offset 8 (where the
// entries' strip or tile offsets point), then one directory of `entries`.
std::vector<std::uint8_t> tiffBytes(std::vector<TiffEntry> entries, const std::vector<std::uint8_t>& data);

// A CMYK JPEG of `samples` (4 a pixel), stored as CMYK or, with `ycck`, as YCCK.
std::vector<std::uint8_t> cmykJpegBytes(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint8_t>& samples, bool ycck);

// `jpeg` with the frame header's size set to `width` x `height`.
std::vector<std::uint8_t> withJpegFrameSize(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height);

// An EXIF APP1 segment whose first directory holds one tag before the
// orientation (so that the search is tried) and the orientation tag.
std::vector<std::uint8_t> exifWithOrientation(std::uint16_t orientation, bool bigEndian);

// libpng's own reading of a PNG in `format` (a PNG_FORMAT_ value of
// `bytesPerPixel` bytes a pixel); throws std::runtime_error when libpng
// cannot read it.
std::vector<std::uint8_t> readPng(const std::filesystem::path& path, std::uint32_t format, std::size_t bytesPerPixel,
                                  std::uint32_t& width, std::uint32_t& height);

// The same as 8-bit RGBA (or gray), for comparing the tool's pictures with
// its raw files.
std::vector<std::uint8_t> readPngAsRgba(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height);
std::vector<std::uint8_t> readPngAsGray(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The CMYK profile that Debian ships (libgs-common).
std::vector<std::uint8_t> cmykProfileBytes();

} // namespace tooltest
