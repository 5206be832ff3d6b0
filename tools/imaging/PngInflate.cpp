#include "tools/imaging/PngInflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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

// The most compressed bytes taken for `rawBytes` of rows: more than any
// encoder spends (stored blocks add 5 bytes in 65535, fixed codes an
// eighth); a stream beyond it is left to libpng, which reads no more of it
// than the rows need.
std::uint64_t mostDataFor(std::uint64_t rawBytes) {
    return rawBytes + rawBytes / 4 + 1024;
}

// Every IDAT chunk's data, in order, from the first one, gathered into one
// buffer made once (the file holds them: no more than its size); the offset
// of the chunk after them in `next`.
bool gatherData(const ImageInput& input, std::uint64_t offset, std::uint64_t rawBytes,
                std::vector<std::uint8_t>& compressed, std::uint64_t& next) {
    const std::uint64_t bytes = dataBytes(input, offset);
    if (bytes > mostDataFor(rawBytes)) {
        return false;
    }
    compressed.reserve(static_cast<std::size_t>(bytes));
    Chunk chunk;
    while (chunkAt(input, offset, chunk) && typeIs(chunk, "IDAT")) {
        if (compressed.size() + chunk.length > compressed.capacity()) {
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

// The 16-bit samples of a row, big-endian as stored, in this machine's byte order.
void swapSamples(std::uint8_t* row, std::size_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
    }
}

// The inflated rows, each a filter byte and its samples, into the rows
// alone, in place: row y moves y bytes towards the start, onto bytes that
// rows before it no longer need. With `swap`, a row's 16-bit samples are
// put in this machine's byte order once the row below has been unfiltered
// from them.
template <std::size_t pixel, bool swap>
bool compactRows(std::uint8_t* bytes, std::uint32_t height, std::size_t rowBytes) {
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = bytes[y * (rowBytes + 1)];
        std::uint8_t* row = bytes + y * rowBytes;
        std::memmove(row, bytes + y * (rowBytes + 1) + 1, rowBytes);
        if (!unfilterRow<pixel>(filter, row, y > 0 ? row - rowBytes : nullptr, rowBytes)) {
            return false;
        }
        if (swap && y > 0) swapSamples(row - rowBytes, rowBytes);
    }
    if (swap && height > 0) swapSamples(bytes + (height - 1) * rowBytes, rowBytes);
    return true;
}

bool compactRows(std::size_t distance, bool swap, std::uint8_t* bytes, std::uint32_t height, std::size_t rowBytes) {
    switch (swap ? distance : 0) {
    case 0: break;
    case 2: return compactRows<2, true>(bytes, height, rowBytes);
    case 4: return compactRows<4, true>(bytes, height, rowBytes);
    case 6: return compactRows<6, true>(bytes, height, rowBytes);
    case 8: return compactRows<8, true>(bytes, height, rowBytes);
    default: return false;
    }
    switch (distance) {
    case 1: return compactRows<1, false>(bytes, height, rowBytes);
    case 2: return compactRows<2, false>(bytes, height, rowBytes);
    case 3: return compactRows<3, false>(bytes, height, rowBytes);
    case 4: return compactRows<4, false>(bytes, height, rowBytes);
    default: return false;
    }
}

// The rows of one image or pass, each a filter byte and `rowBytes` of
// samples, unfiltered where they lie.
template <std::size_t pixel>
bool unfilterInPlace(std::uint8_t* bytes, std::uint32_t rows, std::size_t rowBytes) {
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* row = bytes + y * (rowBytes + 1) + 1;
        if (!unfilterRow<pixel>(row[-1], row, y > 0 ? row - (rowBytes + 1) : nullptr, rowBytes)) {
            return false;
        }
    }
    return true;
}

bool unfilterInPlace(std::size_t distance, std::uint8_t* bytes, std::uint32_t rows, std::size_t rowBytes) {
    switch (distance) {
    case 1: return unfilterInPlace<1>(bytes, rows, rowBytes);
    case 2: return unfilterInPlace<2>(bytes, rows, rowBytes);
    case 3: return unfilterInPlace<3>(bytes, rows, rowBytes);
    case 4: return unfilterInPlace<4>(bytes, rows, rowBytes);
    case 6: return unfilterInPlace<6>(bytes, rows, rowBytes);
    case 8: return unfilterInPlace<8>(bytes, rows, rowBytes);
    default: return false;
    }
}

unsigned storedSamples(int colourType) {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1; // gray, palette
    }
}

// The bytes a stored row of `pixels` takes, its filter byte left out.
std::size_t storedRowBytes(const PngRowsShape& shape, std::uint32_t pixels) {
    const std::uint64_t bits =
        std::uint64_t{pixels} * storedSamples(shape.colourType) * static_cast<unsigned>(shape.bitDepth);
    return static_cast<std::size_t>((bits + 7) / 8);
}

// The distance of the filters: the bytes of a stored pixel, at least one.
std::size_t filterDistance(const PngRowsShape& shape) {
    return std::max<std::size_t>(1, storedSamples(shape.colourType) * static_cast<unsigned>(shape.bitDepth) / 8);
}

// Unfiltered stored rows into delivered pixels, as libpng's transforms
// make them.
class RowDelivery {
public:
    explicit RowDelivery(const PngRowsShape& shape) : shape_(shape) {}

    // `count` pixels of the stored row `in` to `out`, a pixel every
    // `step` bytes. False for a palette index the palette has not.
    bool deliver(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out, std::size_t step) const {
        const int bits = shape_.bitDepth;
        if (shape_.colourType == 3 || bits < 8) {
            return deliverPacked(in, count, out, step);
        }
        const std::size_t samples = storedSamples(shape_.colourType);
        const std::size_t bytes = samples * static_cast<std::size_t>(bits / 8);
        for (std::uint32_t p = 0; p < count; ++p, in += bytes, out += step) {
            if (bits == 16) {
                for (std::size_t i = 0; i < bytes; i += 2) {
                    out[i] = in[i + 1];
                    out[i + 1] = in[i];
                }
            } else {
                std::memcpy(out, in, bytes);
            }
            if (shape_.transparent) {
                bool same = true;
                for (std::size_t s = 0; s < samples; ++s) {
                    const unsigned value = bits == 16 ? (unsigned{in[2 * s]} << 8) | in[2 * s + 1] : in[s];
                    same = same && value == (*shape_.transparent)[s];
                }
                const std::uint8_t alpha = same ? 0 : 0xFF;
                out[bytes] = alpha;
                if (bits == 16) out[bytes + 1] = alpha;
            }
        }
        return true;
    }

private:
    // Palette indices, and gray of fewer than 8 bits, packed from the high bits of each byte.
    bool deliverPacked(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out, std::size_t step) const {
        const unsigned bits = static_cast<unsigned>(shape_.bitDepth);
        const unsigned most = (1u << bits) - 1;
        const unsigned scale = 255 / most; // 1 bit 255, 2 bits 85, 4 bits 17, 8 bits 1
        const bool palette = shape_.colourType == 3;
        const bool alpha = palette ? !shape_.paletteAlpha.empty() : shape_.transparent.has_value();
        for (std::uint32_t p = 0; p < count; ++p, out += step) {
            const std::size_t bit = std::size_t{p} * bits;
            const unsigned value = (unsigned{in[bit / 8]} >> (8 - bits - bit % 8)) & most;
            if (palette) {
                if (value >= shape_.palette.size()) return false;
                std::memcpy(out, shape_.palette[value].data(), 3);
                if (alpha) out[3] = value < shape_.paletteAlpha.size() ? shape_.paletteAlpha[value] : 0xFF;
            } else {
                out[0] = static_cast<std::uint8_t>(value * scale);
                if (alpha) out[1] = value == (*shape_.transparent)[0] ? 0 : 0xFF;
            }
        }
        return true;
    }

    const PngRowsShape& shape_;
};

// Adam7's passes: the first column and row of each, and its steps.
struct Pass {
    std::uint32_t column, row, columnStep, rowStep;
};
constexpr Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t passCount(std::uint32_t size, std::uint32_t first, std::uint32_t step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// The passes of the image: one for a plain image.
std::vector<Pass> passesOf(const PngRowsShape& shape) {
    if (!shape.interlaced) return {{0, 0, 1, 1}};
    return {std::begin(adam7), std::end(adam7)};
}

// The bytes of the inflated rows: a filter byte and the samples of each
// row of each pass that has pixels.
std::uint64_t inflatedBytes(const PngRowsShape& shape) {
    std::uint64_t bytes = 0;
    for (const Pass& pass : passesOf(shape)) {
        const std::uint32_t columns = passCount(shape.width, pass.column, pass.columnStep);
        const std::uint32_t rows = passCount(shape.height, pass.row, pass.rowStep);
        if (columns > 0) bytes += std::uint64_t{rows} * (storedRowBytes(shape, columns) + 1);
    }
    return bytes;
}

struct DecompressorTraits {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The IDAT data inflated into exactly `bytes` bytes at `to`; the data let go.
bool inflateExactly(std::vector<std::uint8_t>& compressed, std::uint8_t* to, std::uint64_t bytes) {
    const std::unique_ptr<libdeflate_decompressor, DecompressorTraits> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) {
        throw std::bad_alloc();
    }
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(), to, bytes, &produced);
    std::vector<std::uint8_t>().swap(compressed);
    return result == LIBDEFLATE_SUCCESS && produced == bytes;
}

// The stored rows of a plain image, unfiltered where they lie, into
// delivered rows in the same bytes, each row copied out first. Rows that
// take more room than they are stored in (with their filter byte) are
// delivered from the last one up, so that each is written over stored rows
// already delivered; others from the first one down, over rows already
// delivered.
bool deliverRows(const PngRowsShape& shape, std::uint8_t* bytes) {
    const std::size_t stored = storedRowBytes(shape, shape.width);
    const std::size_t pixelBytes = deliveredPixelBytes(shape);
    const std::size_t delivered = std::size_t{shape.width} * pixelBytes;
    const bool upwards = delivered > stored;
    const RowDelivery delivery(shape);
    std::vector<std::uint8_t> row(stored);
    for (std::size_t i = 0; i < shape.height; ++i) {
        const std::size_t y = upwards ? shape.height - 1 - i : i;
        std::memcpy(row.data(), bytes + y * (stored + 1) + 1, stored);
        if (!delivery.deliver(row.data(), shape.width, bytes + y * delivered, pixelBytes)) {
            return false;
        }
    }
    return true;
}

bool deliverPlain(const PngRowsShape& shape, std::vector<std::uint8_t>& compressed, std::uint64_t rawBytes,
                  SampleBuffer& samples) {
    const std::size_t stored = storedRowBytes(shape, shape.width);
    const std::size_t delivered = std::size_t{shape.width} * deliveredPixelBytes(shape);
    const std::uint64_t deliveredBytes = std::uint64_t{delivered} * shape.height;
    // Inflated whole or not at all: no byte is read before it is written.
    samples.resizeToOverwrite(static_cast<std::size_t>(std::max(rawBytes, deliveredBytes)));
    if (!inflateExactly(compressed, samples.data(), rawBytes)) {
        return false;
    }
    bool done = false;
    if (shape.colourType != 3 && !shape.transparent && (shape.bitDepth == 8 || shape.bitDepth == 16)) {
        // Samples as stored (16-bit ones swapped): the rows close up towards the start.
        done = compactRows(filterDistance(shape), shape.bitDepth == 16, samples.data(), shape.height, stored);
    } else {
        done = unfilterInPlace(filterDistance(shape), samples.data(), shape.height, stored) &&
               deliverRows(shape, samples.data());
    }
    samples.resize(static_cast<std::size_t>(deliveredBytes));
    return done;
}

// Each pass unfiltered where it was inflated, then its pixels put in their places.
bool deliverInterlaced(const PngRowsShape& shape, std::vector<std::uint8_t>& compressed, std::uint64_t rawBytes,
                       SampleBuffer& samples) {
    SampleBuffer raw;
    raw.resizeToOverwrite(static_cast<std::size_t>(rawBytes));
    if (!inflateExactly(compressed, raw.data(), rawBytes)) {
        return false;
    }
    const std::size_t pixelBytes = deliveredPixelBytes(shape);
    // Every pixel lies in one pass: all of them are written.
    samples.resizeToOverwrite(std::size_t{shape.width} * shape.height * pixelBytes);
    const RowDelivery delivery(shape);
    std::uint8_t* pass = raw.data();
    for (const Pass& p : adam7) {
        const std::uint32_t columns = passCount(shape.width, p.column, p.columnStep);
        const std::uint32_t rows = passCount(shape.height, p.row, p.rowStep);
        if (columns == 0 || rows == 0) continue;
        const std::size_t stored = storedRowBytes(shape, columns);
        if (!unfilterInPlace(filterDistance(shape), pass, rows, stored)) {
            return false;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::size_t y = p.row + std::size_t{r} * p.rowStep;
            std::uint8_t* out = samples.data() + (y * shape.width + p.column) * pixelBytes;
            if (!delivery.deliver(pass + r * (stored + 1) + 1, columns, out, p.columnStep * pixelBytes)) {
                return false;
            }
        }
        pass += std::size_t{rows} * (stored + 1);
    }
    return true;
}

} // namespace

unsigned deliveredPixelBytes(const PngRowsShape& shape) {
    unsigned samples = storedSamples(shape.colourType);
    if (shape.colourType == 3) {
        samples = shape.paletteAlpha.empty() ? 3 : 4;
    } else if (shape.transparent) {
        ++samples;
    }
    return samples * (shape.bitDepth == 16 ? 2 : 1);
}

bool inflatePngRows(const ImageInput& input, const PngRowsShape& shape, SampleBuffer& samples) {
    const std::uint64_t rawBytes = inflatedBytes(shape);
    std::vector<std::uint8_t> compressed;
    std::uint64_t end = 0;
    if (!gatherData(input, shape.firstIdat, rawBytes, compressed, end) || !endIsPlain(input, end)) {
        return false;
    }
    return shape.interlaced ? deliverInterlaced(shape, compressed, rawBytes, samples)
                            : deliverPlain(shape, compressed, rawBytes, samples);
}

} // namespace imaging
