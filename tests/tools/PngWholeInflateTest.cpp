// A PNG's rows inflated in one go: every filter on every row of every
// plain layout gives the samples the rows were filtered from; every colour
// type, bit depth and tRNS, plain and interlaced, gives the bytes libpng
// gives with the decoder's transforms; and a file whose chunks are damaged
// or unusual gets the verdict libpng alone gives it (the cases below as
// libpng 1.6 judges them), with the same samples when it is taken.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"
#include "tools/imaging/PngInflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One chunk as a test states it. Its length and checksum are not kept here, because fileOf works
// both out from the type and data when it writes the file.
struct Chunk {
    std::string type;
    Bytes data;
};

// PNG stores its numbers with the highest byte first, so the shifts run 24, 16, 8, 0. A value of
// 300 is written as 0, 0, 1, 44.
void putBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes the signature and then the chunks in the order given, with no check that they make a
// sensible PNG. A chunk written here gets a checksum that matches its data, so damage put into the
// data beforehand passes the chunk's own check. To damage a checksum, change the finished bytes.
Bytes fileOf(const std::vector<Chunk>& chunks) {
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : chunks) {
        putBig32(file, static_cast<std::uint32_t>(chunk.data.size()));
        // The checksum covers type and data together while the length counts the data alone, so
        // the two are joined here only after the length is written.
        Bytes typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        file.insert(file.end(), typed.begin(), typed.end());
        putBig32(file, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return file;
}

// Makes one zlib stream. compressBound gives the largest size the result can need, and compress2
// then sets size to the length really used, which the resize cuts to. The stream's last four bytes
// are its Adler-32 checksum, which the damage test relies on.
Bytes compressed(const Bytes& rows) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6), Z_OK);
    packed.resize(size);
    return packed;
}

// The 13 bytes of an IHDR: width, height, then bit depth 8, the colour type, and zeros for
// compression, filter method and no interlacing. Together with length, type and checksum the chunk
// takes 25 bytes in the file.
Bytes header(std::uint32_t width, std::uint32_t height, int colourType) {
    Bytes data;
    putBig32(data, width);
    putBig32(data, height);
    data.insert(data.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    return data;
}

// PNG's Paeth predictor picks the neighbour nearest to left + up - upLeft, and ties go to left,
// then up, then upLeft. With left 10, up 13, upLeft 11 the estimate is 12 and the distances are 2,
// 1, 1, so up wins with 13. The order of the comparisons is part of the format: another order
// would store rows that a decoder restores wrongly. Plain ints let the estimate fall below 0 or
// rise above 255.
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
        // The filter number goes in front of its row, so a stored row is one byte longer than
        // rowBytes.
        rows.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours come from the unfiltered samples, which is what a decoder has
            // restored by the time it needs them. Left means the same channel one pixel back,
            // hence the step of pixel bytes, and whatever lies outside the image counts as 0.
            const int value = samples[y * rowBytes + i];
            const int left = i >= pixel ? samples[y * rowBytes + i - pixel] : 0;
            const int up = y > 0 ? samples[(y - 1) * rowBytes + i] : 0;
            const int upLeft = y > 0 && i >= pixel ? samples[(y - 1) * rowBytes + i - pixel] : 0;
            // The average is taken in int so that the sum keeps its ninth bit: 200 and 100 give
            // 150, where a sum cut to a byte would give 22.
            const int predicted = filter == 1   ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                  : filter == 4 ? paeth(left, up, upLeft)
                                                : 0;
            // The difference is kept modulo 256. A value of 3 predicted as 10 is stored as 249,
            // and the decoder's 249 + 10 = 259 wraps back to 3.
            rows.push_back(static_cast<std::uint8_t>(value - predicted));
        }
    }
    return rows;
}

// The document's planes interleaved again, colour then transparency.
Bytes interleaved(const document::ImageDocument& document) {
    // These pointers reach into the document, so they hold only while it lives. The loop below
    // takes one byte per plane and pixel, which fits 8-bit documents only; interleavedSamples
    // handles wider samples.
    std::vector<const Bytes*> planes;
    for (const auto& plane : document.colourPlanes) planes.push_back(&plane);
    if (document.transparency) planes.push_back(&*document.transparency);
    Bytes samples;
    for (std::size_t p = 0; p < document.pixelCount(); ++p) {
        for (const Bytes* plane : planes) samples.push_back((*plane)[p]);
    }
    return samples;
}

// Runs the whole decoder on bytes in memory. A refused file leaves here as an ImageError, and the
// name given here is the one the damage test expects in the message.
document::ImageDocument decoded(const Bytes& file) {
    return imaging::decodeImage(imaging::ImageInput::fromBytes(file, "test.png")).document;
}

// The first row's filter runs through 0 to 4, so over the five files each of the six rows is
// stored once with every filter. That includes row 0, where nothing lies above, and the first
// pixel of a row, where nothing lies to the left.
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

// The valid stream is 30 rows of 1 + 40 * 3 = 121 bytes, 3630 in all, and each case bends one
// thing about it or about the chunks around it. Accepted files must still give the original
// samples, so being taken is not enough.
TEST(PngWholeInflate, DamagedOrUnusualChunksGetLibpngsVerdict) {
    constexpr std::uint32_t width = 40;
    constexpr std::uint32_t height = 30;
    const Bytes samples = tooltest::patternSamples(width, height, 3);
    const Bytes rows = filteredRows(samples, width, height, 3, 0);
    const Bytes packed = compressed(rows);
    const Chunk ihdr{"IHDR", header(width, height, 2)};
    const Chunk iend{"IEND", {}};
    // Puts the given chunks between IHDR and IEND. All checksums are computed here, so damage
    // already inside the data can be noticed only by inflating or unfiltering it.
    auto plain = [&](std::vector<Chunk> data) {
        std::vector<Chunk> chunks{ihdr};
        chunks.insert(chunks.end(), data.begin(), data.end());
        chunks.push_back(iend);
        return fileOf(chunks);
    };
    // The file is taken by value, so the original stays whole for the other cases. fromEnd counts
    // from 1 for the last byte; 0 would index past the end. A mask that is not zero is sure to
    // change the byte.
    auto withByte = [](Bytes file, std::size_t fromEnd, std::uint8_t mask) {
        file[file.size() - fromEnd] ^= mask;
        return file;
    };
    // The first byte of the rows is row 0's filter number. The format defines 0 to 4, so 5 is the
    // smallest unknown one.
    Bytes badFilter = rows;
    badFilter[0] = 5;
    // The 500 extra zeros read as four more rows of 121 bytes with filter 0 and 16 bytes of a
    // fifth. Cutting 100 bytes, fewer than 121, leaves only the last row incomplete.
    Bytes longer = rows;
    longer.resize(rows.size() + 500, 0);
    const Bytes shorter(rows.begin(), rows.end() - 100);
    std::vector<Chunk> split;
    // The pieces break the stream without regard to its own structure, so a reader has to carry
    // its inflate state from one IDAT to the next. The min keeps the last piece, which may be
    // shorter than 7 bytes, within the data.
    for (std::size_t at = 0; at < packed.size(); at += 7) {
        split.push_back({"IDAT", Bytes(packed.begin() + static_cast<std::ptrdiff_t>(at),
                                       packed.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, packed.size())))});
    }
    // The last byte belongs to the stream's Adler-32. The chunk checksum is computed afterwards
    // over the changed byte and so matches, which leaves the stream's own checksum as the only
    // thing wrong.
    Bytes badAdler = packed;
    badAdler.back() ^= 1;
    const Bytes whole = plain({{"IDAT", packed}});
    Bytes afterEnd = whole;
    afterEnd.insert(afterEnd.end(), {'m', 'o', 'r', 'e'});
    // The offsets below follow from the layout. An empty IEND takes 12 bytes, so the 13th byte
    // from the end is the last one of the IDAT's checksum, and dropping 12 bytes removes exactly
    // IEND. The first 60 bytes hold the signature (8), IHDR (25), the IDAT's length and type (8)
    // and 19 bytes of its data.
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
    // A wrong verdict fails in either direction: a file that decodes must be marked as taken, and
    // one that throws must not be. The exact message is compared as well, so that a refusal for
    // some other reason does not count as a pass.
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

// A PNG of any kind, its stored pixels given as sample values.
struct PngKind {
    // The PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with alpha. The
    // depth below it is bits per sample, and for a palette image bits per index.
    int colourType;
    int bitDepth;
};

// A palette pixel counts as one sample, its index, just like gray. Any type not named here also
// gives 1.
unsigned samplesOf(int colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// Adam7's passes (first column, first row, column step, row step); one pass of every pixel when plain.
std::vector<std::array<std::uint32_t, 4>> passesOf(bool interlaced) {
    if (!interlaced) return {{0, 0, 1, 1}};
    // The order is the order in which the passes are stored, and together they cover each pixel
    // once. In an 8 x 8 image they hold 1, 1, 2, 4, 8, 16 and 32 pixels, 64 in all.
    return {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
}

// The stored rows of `values` (samplesOf a pixel, each within the bit
// depth), packed from the high bits, 16-bit ones big-endian, each row
// filtered with filter (row + pass) % 5 against its own pass.
Bytes storedRows(const PngKind& kind, std::uint32_t width, std::uint32_t height, bool interlaced,
                 const std::vector<std::uint16_t>& values) {
    const unsigned samples = samplesOf(kind.colourType);
    const auto bits = static_cast<unsigned>(kind.bitDepth);
    // How many bytes back the filters find their left neighbour: 6 for 16-bit RGB. Pixels smaller
    // than a byte would give 0, and the filters then use the byte before, hence the minimum of 1.
    const std::size_t distance = std::max<std::size_t>(1, samples * bits / 8);
    Bytes out;
    int passIndex = 0;
    for (const auto& [column, row, columnStep, rowStep] : passesOf(interlaced)) {
        ++passIndex;
        // Rounds up the number of pixels the pass takes from a row. For width 13, first column 4
        // and step 8 it is (13 - 4 + 7) / 8 = 2, columns 4 and 12. The comparison comes first
        // because the unsigned subtraction would wrap for an image narrower than the pass's first
        // column.
        const std::uint32_t columns = width > column ? (width - column + columnStep - 1) / columnStep : 0;
        const std::uint32_t rows = height > row ? (height - row + rowStep - 1) / rowStep : 0;
        // A pass without columns stores nothing at all, not even filter bytes. One without rows
        // needs no check, since its row loop does not run.
        if (columns == 0) continue;
        // Each row starts on a fresh byte, so 13 one-bit pixels take 2 bytes and the last three
        // bits stay 0.
        const std::size_t rowBytes = (std::size_t{columns} * samples * bits + 7) / 8;
        // Starts again at zero for each pass, because a pass is filtered like an image of its own.
        Bytes above(rowBytes, 0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            Bytes packed(rowBytes, 0);
            for (std::uint32_t c = 0; c < columns; ++c) {
                // Turns the pass's row and column back into a position in the whole image, whose
                // values are stored row by row without interlacing.
                const std::size_t pixel = (std::size_t{row + r * rowStep} * width + column + c * columnStep) * samples;
                for (unsigned s = 0; s < samples; ++s) {
                    const std::uint16_t value = values[pixel + s];
                    const std::size_t bit = (std::size_t{c} * samples + s) * bits;
                    if (bits == 16) {
                        packed[bit / 8] = static_cast<std::uint8_t>(value >> 8);
                        packed[bit / 8 + 1] = static_cast<std::uint8_t>(value);
                    } else {
                        // The first sample sits in the highest bits. With 2 bits a sample, the
                        // second one starts at bit 2 and is shifted by 8 - 2 - 2 = 4. A value
                        // beyond the depth would spill into its neighbour's bits.
                        packed[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
                    }
                }
            }
            // passIndex is already 1 in the first pass, so a plain image begins with filter 1, and
            // an interlaced one begins its passes with filters 1, 2, 3, 4, 0, 1, 2.
            const int filter = static_cast<int>((r + static_cast<std::uint32_t>(passIndex)) % 5);
            out.push_back(static_cast<std::uint8_t>(filter));
            // Filtering works on the packed bytes, not on samples, so for small depths one step
            // covers several pixels and for 16 bits only half a sample.
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= distance ? packed[i - distance] : 0;
                const int up = r > 0 ? above[i] : 0;
                const int upLeft = r > 0 && i >= distance ? above[i - distance] : 0;
                const int predicted = filter == 1   ? left
                                      : filter == 2 ? up
                                      : filter == 3 ? (left + up) / 2
                                      : filter == 4 ? paeth(left, up, upLeft)
                                                    : 0;
                out.push_back(static_cast<std::uint8_t>(packed[i] - predicted));
            }
            // The next row is predicted from the unfiltered bytes, so packed is kept here and not
            // what was written to out.
            above = packed;
        }
    }
    return out;
}

// The read position in a file held in memory. It only points at the bytes, which must outlive the
// reading.
struct MemoryRead {
    const Bytes* file;
    std::size_t at;
};

// The callback through which libpng fetches its input. It must deliver the full count or not
// return: png_error jumps back to the setjmp in readWithLibpng, so the copy below is not reached
// when too few bytes are left.
void readMemory(png_structp png, png_bytep to, png_size_t count) {
    auto* from = static_cast<MemoryRead*>(png_get_io_ptr(png));
    if (from->at + count > from->file->size()) png_error(png, "past the end");
    std::memcpy(to, from->file->data() + from->at, count);
    from->at += count;
}

// Only trivially destructible locals here, where libpng may jump to.
bool readWithLibpng(png_structp png, png_infop info, MemoryRead& from, Bytes& samples) {
    // setjmp gives 0 when first called, and any later libpng error comes back here with another
    // value. The caller then gets false and can still free libpng's structures.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &from, readMemory);
    png_read_info(png, info);
    // Type and depth are read before any transform is asked for, so they describe the file and not
    // the output.
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    // PNG stores 16-bit samples with the high byte first; the swap puts the low byte first, which
    // is the order the results are compared in.
    if (bitDepth == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    // Must come after the transforms and before the row size is read, so that the size is that of
    // the output. A 13-pixel row of 1-bit indices takes 2 bytes in the file, but 39 as RGB and 52
    // with alpha.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    samples.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    // All row pointers lead into one buffer, so the rows end up one after another without gaps,
    // ready to compare as a whole.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = samples.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads on through IEND, so an error after the pixels also makes the result false.
    png_read_end(png, nullptr);
    return true;
}

// What libpng itself delivers, with the transforms the decoder asks for.
Bytes libpngSamples(const Bytes& file) {
    // Without handlers of its own, libpng reports errors by the jump that readWithLibpng catches.
    // That function returns in both cases, so the structures are destroyed whether or not the
    // reading worked.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryRead from{&file, 0};
    Bytes samples;
    const bool read = readWithLibpng(png, info, from, samples);
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_TRUE(read) << "libpng cannot read the test's file";
    return samples;
}

// A document's planes interleaved again, `bytes` a sample.
Bytes interleavedSamples(const document::ImageDocument& document) {
    std::vector<const Bytes*> planes;
    for (const auto& plane : document.colourPlanes) planes.push_back(&plane);
    if (document.transparency) planes.push_back(&*document.transparency);
    // Samples are copied as whole groups of bytes, so the two bytes of a 16-bit sample stay
    // together and in the document's order.
    const std::size_t bytes = document.bytesPerSample();
    Bytes samples;
    for (std::size_t p = 0; p < document.pixelCount(); ++p) {
        for (const Bytes* plane : planes)
            samples.insert(samples.end(), plane->begin() + static_cast<std::ptrdiff_t>(p * bytes),
                           plane->begin() + static_cast<std::ptrdiff_t>((p + 1) * bytes));
    }
    return samples;
}

// Checks two routes against libpng's own output: inflatePngRows called directly, and the whole
// decoder.
TEST(PngWholeInflate, EveryKindGivesLibpngsBytes) {
    // These 15 pairs are all the combinations of colour type and bit depth that PNG allows.
    const PngKind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                             {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // 1 x 1 and 3 x 2 leave passes empty; 13 x 11 fills all seven with rows of odd widths.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {13, 11}};
    // none writes no tRNS chunk, some writes a usable one, and beyondTheDepth names a colour with
    // a bit above those the image's depth can hold.
    enum class Transparency { none, some, beyondTheDepth };
    // A fixed seed, with remainders instead of library distributions, gives the same images on
    // each run. The cases share one generator, so an added or removed draw changes all the images
    // after it.
    std::mt19937 random(7);
    for (const PngKind& kind : kinds) {
        // Types 4 and 6 carry an alpha channel already, and PNG forbids tRNS for them.
        const bool tRNSAllowed = kind.colourType == 0 || kind.colourType == 2 || kind.colourType == 3;
        const unsigned most = (1u << kind.bitDepth) - 1;
        for (const auto& [width, height] : sizes) {
            for (const bool interlaced : {false, true}) {
                for (const Transparency transparency :
                     {Transparency::none, Transparency::some, Transparency::beyondTheDepth}) {
                    if (transparency != Transparency::none && !tRNSAllowed) continue;
                    // A palette's tRNS lists alpha values rather than a colour, and a 16-bit
                    // sample fills its tRNS field, so neither has a bit beyond the depth to set.
                    if (transparency == Transparency::beyondTheDepth && (kind.colourType == 3 || kind.bitDepth == 16))
                        continue;
                    const unsigned samples = samplesOf(kind.colourType);
                    // A transparent colour, and a third of the pixels that colour.
                    std::vector<std::uint16_t> clear(samples);
                    for (auto& value : clear) value = static_cast<std::uint16_t>(random() % (most + 1));
                    std::vector<std::uint16_t> values;
                    for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
                        const bool isClear = random() % 3 == 0;
                        for (unsigned s = 0; s < samples; ++s) {
                            values.push_back(isClear ? clear[s] : static_cast<std::uint16_t>(random() % (most + 1)));
                        }
                    }
                    std::vector<tooltest::PngChunk> chunks;
                    // inflatePngRows is told about the file instead of reading its header, so this
                    // description is filled in step by step with the chunks and has to agree with
                    // them.
                    imaging::PngRowsShape shape;
                    shape.width = width;
                    shape.height = height;
                    shape.colourType = kind.colourType;
                    shape.bitDepth = kind.bitDepth;
                    shape.interlaced = interlaced;
                    if (kind.colourType == 3) {
                        Bytes palette;
                        // The palette gets an entry for every index the depth can express, so no
                        // random pixel can point beyond it. That case has its own test below.
                        for (unsigned i = 0; i <= most; ++i) {
                            shape.palette.push_back({static_cast<std::uint8_t>(random()),
                                                     static_cast<std::uint8_t>(random()),
                                                     static_cast<std::uint8_t>(random())});
                            palette.insert(palette.end(), shape.palette.back().begin(), shape.palette.back().end());
                        }
                        chunks.push_back({"PLTE", palette});
                    }
                    if (transparency == Transparency::some && kind.colourType == 3) {
                        // Fewer entries than the palette: the rest are opaque.
                        for (unsigned i = 0; i <= most / 2; ++i) {
                            // Half of the palette gets an alpha: 1 of 2 entries at depth 1, 128 of
                            // 256 at depth 8.
                            shape.paletteAlpha.push_back(static_cast<std::uint8_t>(random()));
                        }
                        chunks.push_back({"tRNS", shape.paletteAlpha});
                    } else if (transparency != Transparency::none) {
                        Bytes data;
                        std::array<std::uint16_t, 3> colour{};
                        for (unsigned s = 0; s < samples; ++s) {
                            // Beyond the depth: a high bit set that libpng matches in its own way.
                            colour[s] = static_cast<std::uint16_t>(
                                clear[s] | (transparency == Transparency::beyondTheDepth ? (most + 1) : 0));
                            // tRNS uses two bytes a sample at any depth, high byte first. At depth
                            // 4 a clear value of 5 beyond the depth becomes 5 | 16 = 21, stored as
                            // 0, 21.
                            data.push_back(static_cast<std::uint8_t>(colour[s] >> 8));
                            data.push_back(static_cast<std::uint8_t>(colour[s]));
                        }
                        chunks.push_back({"tRNS", data});
                        shape.transparent = colour;
                    }
                    const Bytes file =
                        tooltest::pngBytes(width, height, kind.bitDepth, kind.colourType, interlaced,
                                           storedRows(kind, width, height, interlaced, values), 6, chunks);
                    // The offset of the first IDAT: 8 bytes of signature, 25 of IHDR, then 12 plus
                    // its data for each chunk between. A 2-bit palette image with tRNS has 12
                    // bytes of palette and 2 of alpha, which gives 33 + 24 + 14 = 71.
                    shape.firstIdat = 8 + 25;
                    for (const auto& chunk : chunks) shape.firstIdat += 12 + chunk.data.size();
                    const std::string what = "colour type " + std::to_string(kind.colourType) + ", " +
                                             std::to_string(kind.bitDepth) + " bits, " + std::to_string(width) + " x " +
                                             std::to_string(height) + (interlaced ? ", interlaced" : "") +
                                             (transparency == Transparency::some             ? ", tRNS"
                                              : transparency == Transparency::beyondTheDepth ? ", tRNS beyond the depth"
                                                                                             : "");
                    const Bytes expected = libpngSamples(file);
                    // For a colour beyond the depth only the decoded document is compared, so
                    // either route inside the decoder will do as long as the bytes match libpng's.
                    if (transparency != Transparency::beyondTheDepth) {
                        imaging::SampleBuffer inflated;
                        // The direct call must return true. Comparing the decoded document alone
                        // would not show that a kind had quietly been left to libpng.
                        EXPECT_TRUE(
                            imaging::inflatePngRows(imaging::ImageInput::fromBytes(file, "test.png"), shape, inflated))
                            << what << ": left to libpng";
                        EXPECT_EQ(Bytes(inflated.data(), inflated.data() + inflated.size()), expected) << what;
                    }
                    EXPECT_EQ(interleavedSamples(decoded(file)), expected) << what << ": the decoded document";
                }
            }
        }
    }
}

// A palette index the palette has not is black to libpng; such a file is
// left to it.
TEST(PngWholeInflate, PaletteIndicesBeyondThePaletteAreLeftToLibpng) {
    constexpr std::uint32_t width = 9;
    constexpr std::uint32_t height = 4;
    std::vector<std::uint16_t> indices;
    // The indices run 0, 1, 2, 3, 4 and repeat, so two pixels in every five have no palette entry.
    for (std::uint32_t p = 0; p < width * height; ++p) indices.push_back(static_cast<std::uint16_t>(p % 5));
    const Bytes palette{10, 20, 30, 40, 50, 60, 70, 80, 90}; // three entries; indices 3 and 4 lie beyond
    const Bytes file = tooltest::pngBytes(width, height, 8, 3, false, storedRows({3, 8}, width, height, false, indices),
                                          6, {{"PLTE", palette}});
    imaging::PngRowsShape shape;
    shape.width = width;
    shape.height = height;
    shape.colourType = 3;
    shape.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Signature, IHDR and a PLTE of 12 + 9 bytes put the first IDAT at offset 54.
    shape.firstIdat = 8 + 25 + 12 + palette.size();
    imaging::SampleBuffer inflated;
    // False is the wanted answer here: the direct route declines the file, and the next check
    // shows that the decoder still delivers what libpng makes of it.
    EXPECT_FALSE(imaging::inflatePngRows(imaging::ImageInput::fromBytes(file, "test.png"), shape, inflated));
    EXPECT_EQ(interleavedSamples(decoded(file)), libpngSamples(file));
}

} // namespace
