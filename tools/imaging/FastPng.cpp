#include "tools/imaging/FastPng.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/imaging/ImageError.h"

namespace qbv::imaging {
namespace {

// A PNG file: the signature, then chunks of a 4-byte big-endian length, a
// 4-byte type, the data and a CRC-32 of type and data:
//   IHDR  width, height (4 bytes each), bit depth 8, colour type,
//         compression 0, filter method 0, interlace 0
//   IDAT  one zlib stream, cut anywhere, of the filtered rows: each row is one
//         filter byte (2, Up) and the row's bytes, each minus the byte above
//         it (the row above the first is all zeros)
//   IEND  no data
constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t idatChunkBytes = std::size_t{1} << 20;
constexpr std::uint8_t upFilter = 2;
constexpr int fastestLevel = 1;

void putBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void appendChunk(std::vector<std::uint8_t>& file, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
    const std::size_t start = file.size();
    file.resize(start + 12 + size);
    std::uint8_t* at = file.data() + start;
    putBigEndian32(at, static_cast<std::uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size > 0) {
        std::memcpy(at + 8, data, size);
    }
    putBigEndian32(at + 8 + size, libdeflate_crc32(0, at + 4, 4 + size));
}

std::size_t bytesPerPixel(FastPngColour colour) {
    switch (colour) {
    case FastPngColour::gray: return 1;
    case FastPngColour::rgb: return 3;
    case FastPngColour::rgba: return 4;
    }
    return 0;
}

std::vector<std::uint8_t> upFilteredRows(std::size_t rowBytes, std::uint32_t height,
                                         std::span<const std::uint8_t> pixels) {
    std::vector<std::uint8_t> rows((rowBytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = rows.data() + (rowBytes + 1) * y;
        const std::uint8_t* row = pixels.data() + rowBytes * y;
        out[0] = upFilter;
        ++out;
        if (y == 0) {
            std::memcpy(out, row, rowBytes);
            continue;
        }
        const std::uint8_t* above = row - rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
    }
    return rows;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

} // namespace

std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels) {
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(colour);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        pixels.size() != rowBytes * height) {
        throw ImageError("a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made from " + std::to_string(pixels.size()) + " bytes");
    }
    const std::vector<std::uint8_t> rows = upFilteredRows(rowBytes, height, pixels);

    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(fastestLevel));
    if (!compressor) {
        throw ImageError("out of memory for the PNG compressor");
    }
    std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const std::size_t streamBytes =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), stream.data(), stream.size());
    if (streamBytes == 0) {
        throw ImageError("the PNG compressor gave no output"); // cannot happen with a buffer of the bound's size
    }

    std::vector<std::uint8_t> file(signature, signature + sizeof signature);
    file.reserve(sizeof signature + 25 + streamBytes + 12 * (streamBytes / idatChunkBytes + 1) + 12);
    std::uint8_t header[13] = {};
    putBigEndian32(header, width);
    putBigEndian32(header + 4, height);
    header[8] = 8;
    header[9] = static_cast<std::uint8_t>(colour);
    appendChunk(file, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < streamBytes; at += idatChunkBytes) {
        appendChunk(file, "IDAT", stream.data() + at, std::min(idatChunkBytes, streamBytes - at));
    }
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  FastPngColour colour, std::span<const std::uint8_t> pixels) {
    const std::vector<std::uint8_t> bytes = encodeFastPng(width, height, colour, pixels);
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "wb"));
    if (!file) {
        throw ImageError("cannot create " + path.string());
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!written || std::fclose(file.release()) != 0) {
        throw ImageError("cannot write " + path.string());
    }
}

} // namespace qbv::imaging
