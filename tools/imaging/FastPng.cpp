#include "tools/imaging/FastPng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tools/imaging/ImageError.h"

namespace imaging {
namespace {

// A PNG file: the signature, then chunks of a 4-byte big-endian length, a
// 4-byte type, the data and a CRC-32 of type and data:
//   IHDR  width, height (4 bytes each), bit depth 8, colour type,
//         compression 0, filter method 0, interlace 0
//   IDAT  one zlib stream, cut anywhere, of the filtered rows: each row is one
//         filter byte (2, Up) and the row's bytes, each minus the byte above
//         it (the row above the first is all zeros)
//   IEND  no data
// The zlib stream: the header 0x78 0x01 (deflate, 32 KiB window, fastest),
// raw deflate data, the Adler-32 of the filtered rows, big-endian.
constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t zlibHeader[2] = {0x78, 0x01};
constexpr std::size_t idatChunkBytes = std::size_t{1} << 20;
constexpr std::uint8_t upFilter = 2;
constexpr int fastestLevel = 1;
constexpr std::size_t maxBands = 4;
constexpr std::size_t bytesPerBand = std::size_t{1} << 20; // smaller images take fewer bands

void putBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void appendChunk(std::vector<std::uint8_t>& file, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    const std::size_t start = file.size();
    file.resize(start + 12 + size);
    std::uint8_t* at = file.data() + start;
    putBigEndian32(at, static_cast<std::uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size > 0) {
        std::memcpy(at + 8, data, size);
    }
    putBigEndian32(at + 8 + size, static_cast<std::uint32_t>(crc32(0, at + 4, static_cast<uInt>(4 + size))));
}

std::size_t bytesPerPixel(FastPngColour colour) {
    switch (colour) {
    case FastPngColour::gray: return 1;
    case FastPngColour::rgb: return 3;
    case FastPngColour::rgba: return 4;
    }
    return 0;
}

// Rows [first, end) of the image, filtered, compressed as raw deflate data
// that ends in a sync flush (or, for the last band, the final block).
struct Band {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
};

Band compressBand(std::span<const std::uint8_t> pixels, std::size_t rowBytes, std::uint32_t first, std::uint32_t end,
                  bool last) {
    Band band;
    std::vector<std::uint8_t> rows((rowBytes + 1) * (end - first));
    for (std::uint32_t y = first; y < end; ++y) {
        std::uint8_t* out = rows.data() + (rowBytes + 1) * (y - first);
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
    band.filteredBytes = rows.size();
    band.adler = static_cast<std::uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size())));

    z_stream stream{};
    if (deflateInit2(&stream, fastestLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ImageError("out of memory for the PNG compressor");
    }
    struct End {
        z_stream* stream;
        ~End() { deflateEnd(stream); }
    } ending{&stream};
    band.deflated.resize(deflateBound(&stream, rows.size()) + 16); // + the sync flush's empty block
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = band.deflated.data();
    stream.avail_out = static_cast<uInt>(band.deflated.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
        throw ImageError("the PNG compressor failed"); // cannot happen with a buffer of the bound's size
    }
    band.deflated.resize(stream.total_out);
    return band;
}

} // namespace

std::uint32_t fastPngBandCount(std::size_t bytes, std::uint32_t rows) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t most = std::min({maxBands, cores, std::size_t{std::max(rows, 1u)}});
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(bytes / bytesPerBand, 1, most));
}

std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels) {
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(colour);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || pixels.size() != rowBytes * height) {
        throw ImageError("a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made from " + std::to_string(pixels.size()) + " bytes");
    }
    // The bands, the first on this thread and the others each on its own.
    const std::uint32_t bands = fastPngBandCount(rowBytes * height, height);
    auto firstRow = [&](std::uint32_t band) {
        return static_cast<std::uint32_t>(std::uint64_t{height} * band / bands);
    };
    std::vector<std::future<Band>> others;
    for (std::uint32_t b = 1; b < bands; ++b) {
        others.push_back(std::async(std::launch::async, compressBand, pixels, rowBytes, firstRow(b), firstRow(b + 1),
                                    b + 1 == bands));
    }
    std::vector<Band> done;
    done.push_back(compressBand(pixels, rowBytes, 0, firstRow(1), bands == 1));
    for (auto& band : others) {
        done.push_back(band.get());
    }
    std::vector<std::uint8_t> stream(zlibHeader, zlibHeader + sizeof zlibHeader);
    uLong adler = done.front().adler;
    for (std::size_t b = 0; b < done.size(); ++b) {
        stream.insert(stream.end(), done[b].deflated.begin(), done[b].deflated.end());
        if (b > 0) {
            adler = adler32_combine(adler, done[b].adler, static_cast<z_off_t>(done[b].filteredBytes));
        }
    }
    stream.resize(stream.size() + 4);
    putBigEndian32(stream.data() + stream.size() - 4, static_cast<std::uint32_t>(adler));
    const std::size_t streamBytes = stream.size();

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

void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  std::span<const std::uint8_t> pixels) {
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

} // namespace imaging
