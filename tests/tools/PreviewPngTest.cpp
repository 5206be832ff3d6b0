// The fast PNG encoder of the previews: what libpng reads back from its files
// is exactly the bytes it was given, for every colour type and for shapes
// where the row filter meets its edges (one row, one column, one pixel).
#include <gtest/gtest.h>

#include <png.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/ImageError.h"

namespace {

using imaging::FastPngColour;

TEST(PreviewPng, LibpngReadsBackExactlyTheGivenBytes) {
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
            const auto path = folder.path() / "preview.png";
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

TEST(PreviewPng, RefusesBytesThatDoNotFitTheSize) {
    const std::vector<std::uint8_t> pixels(4 * 10 * 10 - 1);
    EXPECT_THROW(imaging::encodeFastPng(10, 10, FastPngColour::rgba, pixels), imaging::ImageError);
    EXPECT_THROW(imaging::encodeFastPng(0, 10, FastPngColour::gray, {}), imaging::ImageError);
}

} // namespace
