#include "tools/imaging/FastPng.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "tools/common/UniqueFile.h"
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
constexpr std::size_t deflateOutBytes = std::size_t{256} << 10;
constexpr std::size_t heldPieceBytes = std::size_t{1} << 20;

void putBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

std::size_t bytesPerPixel(FastPngColour colour) {
    switch (colour) {
    case FastPngColour::gray: return 1;
    case FastPngColour::rgb: return 3;
    case FastPngColour::rgba: return 4;
    }
    return 0;
}

// The file's chunks, given to the sink as they are complete: the zlib
// stream is gathered and cut into IDAT chunks of idatChunkBytes, the last
// one what remains.
class ChunkWriter {
public:
    explicit ChunkWriter(const FastPngSink& sink) : sink_(sink) { idat_.reserve(idatChunkBytes); }

    void chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        putBigEndian32(head, static_cast<std::uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) {
            crc = crc32(crc, data, static_cast<uInt>(size));
        }
        std::uint8_t tail[4];
        putBigEndian32(tail, static_cast<std::uint32_t>(crc));
        sink_(head, sizeof head);
        if (size > 0) {
            sink_(data, size);
        }
        sink_(tail, sizeof tail);
    }
    void stream(const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, idatChunkBytes - idat_.size());
            idat_.insert(idat_.end(), bytes, bytes + take);
            bytes += take;
            size -= take;
            if (idat_.size() == idatChunkBytes) {
                endIdat();
            }
        }
    }
    void endIdat() {
        if (!idat_.empty()) {
            chunk("IDAT", idat_.data(), idat_.size());
            idat_.clear();
        }
    }

private:
    const FastPngSink& sink_;
    std::vector<std::uint8_t> idat_;
};

// What a band leaves for the stream's checksum.
struct BandSum {
    std::uint32_t adler = 1;
    std::uint64_t filteredBytes = 0;
};

// Rows [first, end) of the image, filtered and compressed as raw deflate
// data that ends in a sync flush (or, for the last band, the final block),
// given to `emit` as it comes. The rows are read from `source` a slice of
// about `sliceBytes` at a time, so that only a slice is held; the deflate
// stream is the same however its input is cut.
BandSum compressBand(const FastPngSource& source, std::size_t rowBytes, std::uint32_t first, std::uint32_t end,
                     bool last, std::size_t sliceBytes,
                     const std::function<void(const std::uint8_t*, std::size_t)>& emit) {
    const std::uint32_t sliceRows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(sliceBytes / rowBytes, 1, end - first));
    // rows[0] is the row above the slice (zeros above the image's first row).
    std::vector<std::uint8_t> rows(rowBytes * (std::size_t{sliceRows} + 1));
    std::vector<std::uint8_t> filtered((rowBytes + 1) * sliceRows);
    std::vector<std::uint8_t> out(deflateOutBytes);
    if (first > 0) {
        source(first - 1, first, rows.data());
    }
    z_stream stream{};
    if (deflateInit2(&stream, fastestLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ImageError("out of memory for the PNG compressor");
    }
    struct End {
        z_stream* stream;
        ~End() { deflateEnd(stream); }
    } ending{&stream};
    BandSum sum;
    for (std::uint32_t y = first; y < end;) {
        const std::uint32_t count = std::min(sliceRows, end - y);
        source(y, y + count, rows.data() + rowBytes);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* to = filtered.data() + (rowBytes + 1) * i;
            const std::uint8_t* row = rows.data() + rowBytes * (i + 1);
            const std::uint8_t* above = row - rowBytes;
            to[0] = upFilter;
            ++to;
            if (y + i == 0) {
                std::memcpy(to, row, rowBytes);
                continue;
            }
            for (std::size_t k = 0; k < rowBytes; ++k) {
                to[k] = static_cast<std::uint8_t>(row[k] - above[k]);
            }
        }
        y += count;
        const std::size_t size = (rowBytes + 1) * count;
        sum.adler = static_cast<std::uint32_t>(adler32(sum.adler, filtered.data(), static_cast<uInt>(size)));
        sum.filteredBytes += size;
        std::memcpy(rows.data(), rows.data() + rowBytes * count, rowBytes); // the next slice's row above

        const int flush = y < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(size);
        int result = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                throw ImageError("the PNG compressor failed");
            }
            emit(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (stream.avail_in != 0 || (flush == Z_FINISH && result != Z_STREAM_END)) {
            throw ImageError("the PNG compressor failed");
        }
    }
    return sum;
}

} // namespace

std::uint32_t fastPngBandCount(std::size_t bytes, std::uint32_t rows) {
    // Not by the cores: the file's bytes are the same on every machine.
    const std::size_t most = std::min(maxBands, std::size_t{std::max(rows, 1u)});
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(bytes / bytesPerBand, 1, most));
}

void encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour, const FastPngSource& source,
                   const FastPngSink& sink, std::size_t sliceBytes) {
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(colour);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        throw ImageError("a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made");
    }
    ChunkWriter writer(sink);
    sink(signature, sizeof signature);
    std::uint8_t header[13] = {};
    putBigEndian32(header, width);
    putBigEndian32(header + 4, height);
    header[8] = 8;
    header[9] = static_cast<std::uint8_t>(colour);
    writer.chunk("IHDR", header, sizeof header);
    writer.stream(zlibHeader, sizeof zlibHeader);

    // The bands, the first on this thread straight into the file, the others
    // each on a thread of its own into memory, given to the file in order.
    const std::uint32_t bands = fastPngBandCount(rowBytes * height, height);
    auto firstRow = [&](std::uint32_t band) {
        return static_cast<std::uint32_t>(std::uint64_t{height} * band / bands);
    };
    // A held band's bytes in pieces of heldPieceBytes, each reserved whole:
    // no piece is copied again as the band grows, nor held twice meanwhile.
    struct Held {
        std::vector<std::vector<std::uint8_t>> deflated;
        BandSum sum;
    };
    std::vector<std::future<Held>> others;
    for (std::uint32_t b = 1; b < bands; ++b) {
        others.push_back(std::async(std::launch::async, [&, b] {
            Held held;
            held.sum =
                compressBand(source, rowBytes, firstRow(b), firstRow(b + 1), b + 1 == bands, sliceBytes,
                             [&](const std::uint8_t* bytes, std::size_t size) {
                                 while (size > 0) {
                                     if (held.deflated.empty() || held.deflated.back().size() == heldPieceBytes) {
                                         held.deflated.emplace_back().reserve(heldPieceBytes);
                                     }
                                     std::vector<std::uint8_t>& piece = held.deflated.back();
                                     const std::size_t take = std::min(size, heldPieceBytes - piece.size());
                                     piece.insert(piece.end(), bytes, bytes + take);
                                     bytes += take;
                                     size -= take;
                                 }
                             });
            return held;
        }));
    }
    BandSum firstSum;
    try {
        firstSum = compressBand(source, rowBytes, 0, firstRow(1), bands == 1, sliceBytes,
                                [&](const std::uint8_t* bytes, std::size_t size) { writer.stream(bytes, size); });
    } catch (...) {
        for (auto& band : others) band.wait(); // they use this frame's values
        throw;
    }
    uLong adler = firstSum.adler;
    std::exception_ptr failure;
    for (auto& band : others) {
        try {
            Held held = band.get();
            if (!failure) {
                for (std::vector<std::uint8_t>& piece : held.deflated) {
                    writer.stream(piece.data(), piece.size());
                    std::vector<std::uint8_t>().swap(piece); // let go as soon as it is written
                }
                adler = adler32_combine(adler, held.sum.adler, static_cast<z_off_t>(held.sum.filteredBytes));
            }
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    std::uint8_t checksum[4];
    putBigEndian32(checksum, static_cast<std::uint32_t>(adler));
    writer.stream(checksum, sizeof checksum);
    writer.endIdat();
    writer.chunk("IEND", nullptr, 0);
}

std::vector<std::uint8_t> encodeFastPng(std::uint32_t width, std::uint32_t height, FastPngColour colour,
                                        std::span<const std::uint8_t> pixels, std::size_t sliceBytes) {
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(colour);
    if (pixels.size() != rowBytes * height) {
        throw ImageError("a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made from " + std::to_string(pixels.size()) + " bytes");
    }
    std::vector<std::uint8_t> file;
    encodeFastPng(
        width, height, colour,
        [&](std::uint32_t first, std::uint32_t end, std::uint8_t* into) {
            std::memcpy(into, pixels.data() + rowBytes * first, rowBytes * (end - first));
        },
        [&](const std::uint8_t* bytes, std::size_t size) { file.insert(file.end(), bytes, bytes + size); }, sliceBytes);
    return file;
}

void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  const FastPngSource& source, const FastPngSink& written) {
    toolcommon::UniqueFile file(std::fopen(path.string().c_str(), "wb"));
    if (!file) {
        throw ImageError("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    encodeFastPng(width, height, colour, source, [&](const std::uint8_t* bytes, std::size_t size) {
        if (std::fwrite(bytes, 1, size, file.get()) != size) {
            throw ImageError("cannot write " + path.string() + ": " + std::strerror(errno));
        }
        if (written) written(bytes, size);
    });
    if (file.close() != 0) {
        throw ImageError("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

void writeFastPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, FastPngColour colour,
                  std::span<const std::uint8_t> pixels) {
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(colour);
    if (pixels.size() != rowBytes * height) {
        throw ImageError("a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made from " + std::to_string(pixels.size()) + " bytes");
    }
    writeFastPng(path, width, height, colour, [&](std::uint32_t first, std::uint32_t end, std::uint8_t* into) {
        std::memcpy(into, pixels.data() + rowBytes * first, rowBytes * (end - first));
    });
}

} // namespace imaging
