#include "tools/imaging/PngInflate.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace imaging {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// The largest chunk after the data that is not left to libpng, whose limit
// for such chunks it is.
constexpr std::uint32_t largestTrailingChunk = 8'000'000;

struct Chunk {
    std::uint32_t length = 0;
    std::uint8_t type[4] = {};
    std::uint64_t data = 0; // its data's offset in the file
};

bool isLetter(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The chunk at `offset`, when the file holds all of it (length, type, data
// and checksum) and its type is four letters.
bool chunkAt(const ImageInput& input, std::uint64_t offset, Chunk& chunk) {
    std::uint8_t head[8];
    if (input.readAt(offset, head, sizeof head) != sizeof head) {
        return false;
    }
    chunk.length = bigEndian32(head);
    std::memcpy(chunk.type, head + 4, 4);
    chunk.data = offset + 8;
    const bool letters = isLetter(head[4]) && isLetter(head[5]) && isLetter(head[6]) && isLetter(head[7]);
    return letters && chunk.length <= 0x7FFF'FFFFu && chunk.data + chunk.length + 4 <= input.size();
}

bool typeIs(const Chunk& chunk, const char* name) {
    return std::memcmp(chunk.type, name, 4) == 0;
}

// The checksum over the chunk's type and its data, at `data` in memory.
bool checksumHolds(const ImageInput& input, const Chunk& chunk, const std::uint8_t* data) {
    std::uint8_t stored[4];
    if (input.readAt(chunk.data + chunk.length, stored, 4) != 4) {
        return false;
    }
    // libdeflate_crc32 of a null buffer is the initial value, whatever it is given: an empty chunk's data is skipped.
    std::uint32_t crc = libdeflate_crc32(0, chunk.type, 4);
    if (chunk.length > 0) crc = libdeflate_crc32(crc, data, chunk.length);
    return crc == bigEndian32(stored);
}

// The bytes of the IDAT chunks from `offset` on, all of them in the file.
std::uint64_t dataBytes(const ImageInput& input, std::uint64_t offset) {
    std::uint64_t bytes = 0;
    Chunk chunk;
    while (chunkAt(input, offset, chunk) && typeIs(chunk, "IDAT")) {
        bytes += chunk.length;
        offset = chunk.data + chunk.length + 4;
    }
    return bytes;
}

// Every IDAT chunk's data, in order, from the first one, gathered into one
// buffer made once (the file holds them: no more than its size); the offset
// of the chunk after them in `next`.
bool gatherData(const ImageInput& input, std::uint64_t offset, std::uint64_t rawBytes,
                std::vector<std::uint8_t>& compressed, std::uint64_t& next) {
    compressed.reserve(static_cast<std::size_t>(dataBytes(input, offset)));
    Chunk chunk;
    while (chunkAt(input, offset, chunk) && typeIs(chunk, "IDAT")) {
        if (chunk.length > rawBytes || compressed.size() + chunk.length > compressed.capacity()) {
            return false;
        }
        const std::size_t at = compressed.size();
        compressed.resize(at + chunk.length);
        if ((chunk.length > 0 && input.readAt(chunk.data, compressed.data() + at, chunk.length) != chunk.length) ||
            !checksumHolds(input, chunk, compressed.data() + at)) {
            return false;
        }
        offset = chunk.data + chunk.length + 4;
    }
    next = offset;
    return !compressed.empty();
}

// The chunks after the data: ancillary ones of a usual size with their
// checksums right, then IEND.
bool endIsPlain(const ImageInput& input, std::uint64_t offset) {
    std::vector<std::uint8_t> data;
    Chunk chunk;
    while (chunkAt(input, offset, chunk)) {
        const bool end = typeIs(chunk, "IEND");
        const bool critical = (chunk.type[0] & 0x20) == 0;
        if ((critical && !end) || (end && chunk.length != 0) || chunk.length > largestTrailingChunk) {
            return false;
        }
        data.resize(chunk.length);
        if ((chunk.length > 0 && input.readAt(chunk.data, data.data(), chunk.length) != chunk.length) ||
            !checksumHolds(input, chunk, data.data())) {
            return false;
        }
        if (end) {
            return true;
        }
        offset = chunk.data + chunk.length + 4;
    }
    return false;
}

std::uint8_t paeth(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft) {
    const int p = left + up - upLeft;
    const int toLeft = std::abs(p - left);
    const int toUp = std::abs(p - up);
    const int toUpLeft = std::abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Row `row` unfiltered in place, its filter `filter`, the row above at
// `above` (null for the first row). False for an unknown filter.
template <std::size_t pixel>
bool unfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
    switch (filter) {
    case 0: return true;
    case 1:
        for (std::size_t i = pixel; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - pixel]);
        return true;
    case 2:
        if (above != nullptr) {
            for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        }
        return true;
    case 3:
        for (std::size_t i = 0; i < bytes; ++i) {
            const unsigned left = i >= pixel ? row[i - pixel] : 0;
            const unsigned up = above != nullptr ? above[i] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint8_t left = i >= pixel ? row[i - pixel] : 0;
            const std::uint8_t up = above != nullptr ? above[i] : 0;
            const std::uint8_t upLeft = above != nullptr && i >= pixel ? above[i - pixel] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + paeth(left, up, upLeft));
        }
        return true;
    default: return false;
    }
}

// The inflated rows, each a filter byte and its samples, into the rows
// alone, in place: row y moves y bytes towards the start, onto bytes that
// rows before it no longer need.
template <std::size_t pixel>
bool unfilterRows(std::uint8_t* bytes, std::uint32_t height, std::size_t rowBytes) {
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = bytes[y * (rowBytes + 1)];
        std::uint8_t* row = bytes + y * rowBytes;
        std::memmove(row, bytes + y * (rowBytes + 1) + 1, rowBytes);
        if (!unfilterRow<pixel>(filter, row, y > 0 ? row - rowBytes : nullptr, rowBytes)) {
            return false;
        }
    }
    return true;
}

struct DecompressorTraits {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

} // namespace

bool inflatePlainPng(const ImageInput& input, const PlainPngShape& shape, SampleBuffer& samples) {
    const std::size_t rowBytes = std::size_t{shape.width} * shape.pixelBytes;
    const std::uint64_t rawBytes = std::uint64_t{rowBytes + 1} * shape.height;
    std::vector<std::uint8_t> compressed;
    std::uint64_t end = 0;
    if (!gatherData(input, shape.firstIdat, rawBytes, compressed, end) || !endIsPlain(input, end)) {
        return false;
    }
    const std::unique_ptr<libdeflate_decompressor, DecompressorTraits> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) {
        throw std::bad_alloc();
    }
    // Inflated whole or not at all: no byte is read before it is written.
    samples.resizeToOverwrite(static_cast<std::size_t>(rawBytes));
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor.get(), compressed.data(), compressed.size(), samples.data(), samples.size(), &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != rawBytes) {
        return false;
    }
    std::vector<std::uint8_t>().swap(compressed);
    bool unfiltered = false;
    switch (shape.pixelBytes) {
    case 1: unfiltered = unfilterRows<1>(samples.data(), shape.height, rowBytes); break;
    case 2: unfiltered = unfilterRows<2>(samples.data(), shape.height, rowBytes); break;
    case 3: unfiltered = unfilterRows<3>(samples.data(), shape.height, rowBytes); break;
    case 4: unfiltered = unfilterRows<4>(samples.data(), shape.height, rowBytes); break;
    default: return false;
    }
    samples.resize(rowBytes * shape.height);
    return unfiltered;
}

} // namespace imaging
