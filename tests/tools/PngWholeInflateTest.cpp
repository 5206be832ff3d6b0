// A plain PNG's rows inflated in one go: every filter on every row of every
// plain layout gives the samples the rows were filtered from, and a file
// whose chunks are damaged or unusual gets the verdict libpng alone gives
// it (the cases below as libpng 1.6 judges them), with the same samples
// when it is taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::string type;
    Bytes data;
};

void putBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes fileOf(const std::vector<Chunk>& chunks) {
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : chunks) {
        putBig32(file, static_cast<std::uint32_t>(chunk.data.size()));
        Bytes typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        file.insert(file.end(), typed.begin(), typed.end());
        putBig32(file, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return file;
}

Bytes compressed(const Bytes& rows) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6), Z_OK);
    packed.resize(size);
    return packed;
}

Bytes header(std::uint32_t width, std::uint32_t height, int colourType) {
    Bytes data;
    putBig32(data, width);
    putBig32(data, height);
    data.insert(data.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    return data;
}

int paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int a = std::abs(p - left), b = std::abs(p - up), c = std::abs(p - upLeft);
    return a <= b && a <= c ? left : b <= c ? up : upLeft;
}

// The stored rows of `samples`: row y filtered with filter (y + first) % 5,
// as an encoder filters them.
Bytes filteredRows(const Bytes& samples, std::uint32_t width, std::uint32_t height, std::size_t pixel, int first) {
    const std::size_t rowBytes = width * pixel;
    Bytes rows;
    for (std::size_t y = 0; y < height; ++y) {
        const int filter = static_cast<int>((y + static_cast<std::size_t>(first)) % 5);
        rows.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int value = samples[y * rowBytes + i];
            const int left = i >= pixel ? samples[y * rowBytes + i - pixel] : 0;
            const int up = y > 0 ? samples[(y - 1) * rowBytes + i] : 0;
            const int upLeft = y > 0 && i >= pixel ? samples[(y - 1) * rowBytes + i - pixel] : 0;
            const int predicted = filter == 1   ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                  : filter == 4 ? paeth(left, up, upLeft)
                                                : 0;
            rows.push_back(static_cast<std::uint8_t>(value - predicted));
        }
    }
    return rows;
}

// The document's planes interleaved again, colour then transparency.
Bytes interleaved(const document::ImageDocument& document) {
    std::vector<const Bytes*> planes;
    for (const auto& plane : document.colourPlanes) planes.push_back(&plane);
    if (document.transparency) planes.push_back(&*document.transparency);
    Bytes samples;
    for (std::size_t p = 0; p < document.pixelCount(); ++p) {
        for (const Bytes* plane : planes) samples.push_back((*plane)[p]);
    }
    return samples;
}

document::ImageDocument decoded(const Bytes& file) {
    return imaging::decodeImage(imaging::ImageInput::fromBytes(file, "test.png")).document;
}

TEST(PngWholeInflate, EveryFilterOfEveryPlainLayoutGivesItsSamples) {
    constexpr std::uint32_t width = 7;
    constexpr std::uint32_t height = 6;
    const struct {
        int colourType;
        std::size_t pixel;
    } layouts[] = {{0, 1}, {4, 2}, {2, 3}, {6, 4}};
    for (const auto& layout : layouts) {
        const auto pixel = static_cast<std::uint32_t>(layout.pixel);
        const Bytes samples = tooltest::patternSamples(width, height, pixel, pixel);
        for (int first = 0; first < 5; ++first) {
            const Bytes file = fileOf({{"IHDR", header(width, height, layout.colourType)},
                                       {"IDAT", compressed(filteredRows(samples, width, height, layout.pixel, first))},
                                       {"IEND", {}}});
            EXPECT_EQ(interleaved(decoded(file)), samples)
                << "colour type " << layout.colourType << ", the first row's filter " << first;
        }
    }
}

TEST(PngWholeInflate, DamagedOrUnusualChunksGetLibpngsVerdict) {
    constexpr std::uint32_t width = 40;
    constexpr std::uint32_t height = 30;
    const Bytes samples = tooltest::patternSamples(width, height, 3);
    const Bytes rows = filteredRows(samples, width, height, 3, 0);
    const Bytes packed = compressed(rows);
    const Chunk ihdr{"IHDR", header(width, height, 2)};
    const Chunk iend{"IEND", {}};
    auto plain = [&](std::vector<Chunk> data) {
        std::vector<Chunk> chunks{ihdr};
        chunks.insert(chunks.end(), data.begin(), data.end());
        chunks.push_back(iend);
        return fileOf(chunks);
    };
    auto withByte = [](Bytes file, std::size_t fromEnd, std::uint8_t mask) {
        file[file.size() - fromEnd] ^= mask;
        return file;
    };
    Bytes badFilter = rows;
    badFilter[0] = 5;
    Bytes longer = rows;
    longer.resize(rows.size() + 500, 0);
    const Bytes shorter(rows.begin(), rows.end() - 100);
    std::vector<Chunk> split;
    for (std::size_t at = 0; at < packed.size(); at += 7) {
        split.push_back({"IDAT", Bytes(packed.begin() + static_cast<std::ptrdiff_t>(at),
                                       packed.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, packed.size())))});
    }
    Bytes badAdler = packed;
    badAdler.back() ^= 1;
    const Bytes whole = plain({{"IDAT", packed}});
    Bytes afterEnd = whole;
    afterEnd.insert(afterEnd.end(), {'m', 'o', 'r', 'e'});
    const struct {
        const char* what;
        Bytes file;
        bool taken;
    } cases[] = {
        {"the data in 7-byte chunks", plain(split), true},
        {"an empty IDAT between two",
         plain({{"IDAT", Bytes(packed.begin(), packed.begin() + 10)},
                {"IDAT", {}},
                {"IDAT", Bytes(packed.begin() + 10, packed.end())}}),
         true},
        {"a text chunk after the data", plain({{"IDAT", packed}, {"tEXt", {'a', 0, 'b'}}}), true},
        {"an unknown ancillary chunk after the data", plain({{"IDAT", packed}, {"quIt", {1, 2}}}), true},
        {"an unknown critical chunk after the data", plain({{"IDAT", packed}, {"QUIT", {1, 2}}}), true},
        {"bytes after IEND", afterEnd, true},
        {"more rows inflated than the image has", plain({{"IDAT", compressed(longer)}}), true},
        {"an IDAT's checksum", withByte(whole, 13, 0x10), false},
        {"IEND's checksum", withByte(whole, 1, 0x01), false},
        {"no IEND", Bytes(whole.begin(), whole.end() - 12), false},
        {"the data's own checksum", plain({{"IDAT", badAdler}}), false},
        {"fewer rows inflated than the image has", plain({{"IDAT", compressed(shorter)}}), false},
        {"an unknown filter", plain({{"IDAT", compressed(badFilter)}}), false},
        {"the file cut in its data", Bytes(whole.begin(), whole.begin() + 60), false},
    };
    for (const auto& c : cases) {
        try {
            const document::ImageDocument document = decoded(c.file);
            EXPECT_TRUE(c.taken) << c.what << ": decoded";
            EXPECT_EQ(interleaved(document), samples) << c.what;
        } catch (const imaging::ImageError& error) {
            EXPECT_FALSE(c.taken) << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()), "the PNG file test.png is damaged or truncated") << c.what;
        }
    }
}

} // namespace
