// The fast PNG encoder of the pictures: what libpng reads back from its files
// is exactly the bytes it was given, for every colour type and for shapes
// where the row filter meets its edges (one row, one column, one pixel).
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/ImageError.h"

namespace {

using imaging::FastPngColour;

TEST(PicturePng, LibpngReadsBackExactlyTheGivenBytes) {
    TempDirectory folder;
    const struct {
        FastPngColour colour;
        std::uint32_t format;
        std::size_t bytes;
    } colours[] = {{FastPngColour::gray, PNG_FORMAT_GRAY, 1},
                   {FastPngColour::rgb, PNG_FORMAT_RGB, 3},
                   {FastPngColour::rgba, PNG_FORMAT_RGBA, 4}};
    const struct {
        std::uint32_t width;
        std::uint32_t height;
    } shapes[] = {{1, 1}, {1, 9}, {9, 1}, {300, 257}, {1500, 800}}; // the last: several IDAT chunks
    for (const auto& colour : colours) {
        for (const auto& shape : shapes) {
            const auto pixels =
                tooltest::patternSamples(shape.width, shape.height, static_cast<std::uint32_t>(colour.bytes));
            const auto path = folder.path() / "picture.png";
            imaging::writeFastPng(path, shape.width, shape.height, colour.colour, pixels);
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            EXPECT_EQ(tooltest::readPng(path, colour.format, colour.bytes, width, height), pixels)
                << shape.width << " x " << shape.height << ", " << colour.bytes << " bytes a pixel";
            EXPECT_EQ(width, shape.width);
            EXPECT_EQ(height, shape.height);
        }
    }
}

// The pictures of every capture keep their bytes: what the encoder makes of
// two fixed images, fingerprinted (size and CRC-32 of the file), whether it
// takes the rows in slices of about a MiB or one row at a time, on any
// number of cores.
TEST(PicturePng, KeepsTheBytesItHasAlwaysMade) {
    const struct {
        FastPngColour colour;
        std::uint32_t width, height, bytesPerPixel;
        std::size_t size;
        std::uint32_t crc;
    } images[] = {{FastPngColour::rgba, 1500, 800, 4, 49739, 0x3fdc223e},
                  {FastPngColour::gray, 3001, 2000, 1, 53136, 0xa2c33a1c}};
    for (const auto& image : images) {
        const auto pixels = tooltest::patternSamples(image.width, image.height, image.bytesPerPixel);
        for (const std::size_t slice : {imaging::fastPngSliceBytes, std::size_t{1}}) {
            const std::vector<std::uint8_t> file =
                imaging::encodeFastPng(image.width, image.height, image.colour, pixels, slice);
            const auto crc = static_cast<std::uint32_t>(crc32(0, file.data(), static_cast<uInt>(file.size())));
            EXPECT_EQ(file.size(), image.size) << image.width << " x " << image.height << ", slices of " << slice;
            EXPECT_EQ(crc, image.crc) << image.width << " x " << image.height << ", slices of " << slice;
        }
    }
}

TEST(PicturePng, RefusesBytesThatDoNotFitTheSize) {
    const std::vector<std::uint8_t> pixels(4 * 10 * 10 - 1);
    EXPECT_THROW(imaging::encodeFastPng(10, 10, FastPngColour::rgba, pixels), imaging::ImageError);
    EXPECT_THROW(imaging::encodeFastPng(0, 10, FastPngColour::gray, {}), imaging::ImageError);
}

// A file that cannot take the picture is reported, whether a write fails
// (a picture larger than the stream's buffer) or only the final flush at
// its close (a small one, held in the buffer until then).
TEST(PicturePng, AFileThatCannotTakeThePictureIsReported) {
    TempDirectory folder;
    const auto full = folder.path() / "full.png";
    std::filesystem::create_symlink("/dev/full", full);
    const struct {
        const char* name;
        std::uint32_t side;
    } cases[] = {{"small, failing at its close", 2}, {"larger than the buffer", 512}};
    for (const auto& c : cases) {
        // Noise, so that the larger one stays larger than any buffer once compressed.
        std::vector<std::uint8_t> pixels(std::size_t{c.side} * c.side * 4);
        std::uint32_t state = 12345;
        for (auto& byte : pixels) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        try {
            imaging::writeFastPng(full, c.side, c.side, FastPngColour::rgba, pixels);
            ADD_FAILURE() << c.name << ": written to a full device";
        } catch (const imaging::ImageError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot write " + full.string() + ": No space left on device")
                << c.name;
        }
    }
}

} // namespace
