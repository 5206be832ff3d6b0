// Orientation, as a viewer applies it: a JPEG's EXIF orientation and a TIFF's
// orientation tag give the document the size and pixel order of the view.
// The expected views are built from the tags' own definition (which side of
// the view the stored first row and first column lie along), not from the
// decoder's mapping.
#include <gtest/gtest.h>

#include <tiffio.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ExifOrientation.h"
#include "tools/imaging/WriteTiff.h"

namespace {

using document::ImageDocument;

// An orientation is told by two of these, one for stored row 0 and one for stored column 0. One of
// the two is always top or bottom and the other left or right, so viewPlanes gets y from one and x
// from the other.
enum class Side { top, bottom, left, right };

struct OrientationCase {
    // Written into the file's tag as it stands, and the value the decoder must report back.
    std::uint16_t orientation;
    Side firstRow;    // the view's side that stored row 0 lies along
    Side firstColumn; // the view's side that stored column 0 lies along
};

// The eight orientations as EXIF and TIFF define them.
constexpr OrientationCase orientations[] = {
    {1, Side::top, Side::left},     {2, Side::top, Side::right},   {3, Side::bottom, Side::right},
    {4, Side::bottom, Side::left},  {5, Side::left, Side::top},    {6, Side::right, Side::top},
    {7, Side::right, Side::bottom}, {8, Side::left, Side::bottom},
};

// Planes of `stored` (w x h, `count` samples a pixel) as the view shows them.
// Stored row r lies along the view's side `firstRow` moved inwards by r, and
// stored column c along `firstColumn` moved inwards by c.
std::vector<std::vector<std::uint8_t>> viewPlanes(const std::vector<std::uint8_t>& stored, std::uint32_t w,
                                                  std::uint32_t h, std::uint32_t count, const OrientationCase& c,
                                                  std::uint32_t& viewWidth, std::uint32_t& viewHeight) {
    // Stored rows stay horizontal in the view only when row 0 lies along its top or bottom. For
    // orientation 6 row 0 lies along the right, so a stored 7 x 4 image is seen as 4 x 7.
    const bool rowsAcross = c.firstRow == Side::top || c.firstRow == Side::bottom;
    viewWidth = rowsAcross ? w : h;
    viewHeight = rowsAcross ? h : w;
    std::vector<std::vector<std::uint8_t>> planes(count, std::vector<std::uint8_t>(std::size_t{w} * h));
    // Sets only the coordinate its side decides and leaves the other alone, so one call for the
    // row and one for the column fill both x and y. From the bottom or right the steps count back
    // from the last index, across - 1 or down - 1.
    auto inwards = [](Side side, std::uint32_t step, std::uint32_t across, std::uint32_t down, std::uint32_t& x,
                      std::uint32_t& y) {
        switch (side) {
        case Side::top: y = step; break;
        case Side::bottom: y = down - 1 - step; break;
        case Side::left: x = step; break;
        case Side::right: x = across - 1 - step; break;
        }
    };
    for (std::uint32_t r = 0; r < h; ++r) {
        for (std::uint32_t col = 0; col < w; ++col) {
            std::uint32_t x = 0;
            std::uint32_t y = 0;
            // Orientation 6, stored row 1, column 2, in a view 4 wide and 7 high: the right side
            // gives x = 4 - 1 - 1 = 2, the top gives y = 2, so the sample lands at 2 * 4 + 2 = 10
            // of its plane.
            inwards(c.firstRow, r, viewWidth, viewHeight, x, y);
            inwards(c.firstColumn, col, viewWidth, viewHeight, x, y);
            for (std::uint32_t s = 0; s < count; ++s) {
                // The target index steps by the view's width and the source by the stored width;
                // they differ for orientations 5 to 8. The source is interleaved, the result one
                // plane for each sample.
                planes[s][std::size_t{y} * viewWidth + x] = stored[(std::size_t{r} * w + col) * count + s];
            }
        }
    }
    return planes;
}

constexpr std::uint32_t storedWidth = 7; // not square, so that a turn shows in the size
constexpr std::uint32_t storedHeight = 4;

TEST(Orientation, TiffOrientationTagGivesTheViewForAllEight) {
    TempDirectory folder;
    const auto rgba = tooltest::patternSamples(storedWidth, storedHeight, 4);
    for (const auto& c : orientations) {
        auto tiff = tooltest::tiffOf(storedWidth, storedHeight, PHOTOMETRIC_RGB, 4, rgba);
        tiff.extraSamples = 1;
        tiff.orientation = c.orientation;
        const auto path = folder.path() / ("turned-" + std::to_string(c.orientation) + ".tif");
        imaging::writeTiff(path, tiff);

        const imaging::DecodedImage decoded = imaging::decodeImage(path);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        // Fills w and h too, so it has to run before the size checks.
        const auto view = viewPlanes(rgba, storedWidth, storedHeight, 4, c, w, h);
        // The decoder reports the tag it found although the pixels it returns are already turned.
        EXPECT_EQ(decoded.orientation, c.orientation);
        EXPECT_EQ(decoded.document.width(), w) << c.orientation;
        EXPECT_EQ(decoded.document.height(), h) << c.orientation;
        // Fatal, because the loop below indexes three planes; the fourth sample is expected in
        // transparency instead.
        ASSERT_EQ(decoded.document.colourPlanes.size(), 3u);
        for (std::size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(decoded.document.colourPlanes[s], view[s]) << "orientation " << c.orientation << " plane " << s;
        }
        // Must stop the test when empty, since the next line dereferences it.
        ASSERT_TRUE(decoded.document.transparency.has_value());
        EXPECT_EQ(*decoded.document.transparency, view[3]) << "orientation " << c.orientation;
    }
}

// A palette TIFF goes through libtiff's RGBA raster, which turns the image
// itself unless asked for the file's own order.
TEST(Orientation, PaletteTiffOrientationTagGivesTheViewForAllEight) {
    TempDirectory folder;
    const auto indices = tooltest::patternSamples(storedWidth, storedHeight, 1);
    // TIFF colour maps hold 16-bit values, 256 for each channel at 8 bits a sample. Times 257
    // spreads a byte over the full range (255 becomes 65535) and leaves it in the high byte. The
    // channels run differently, so that a swap shows: index 40 is red 40, green 215 and blue 280 %
    // 256 = 24.
    std::vector<std::uint16_t> map[3];
    for (std::uint32_t i = 0; i < 256; ++i) {
        map[0].push_back(static_cast<std::uint16_t>(i * 257));
        map[1].push_back(static_cast<std::uint16_t>((255 - i) * 257));
        map[2].push_back(static_cast<std::uint16_t>((i * 7 % 256) * 257));
    }
    // The expected colours in stored order, looked up here without libtiff; the shift by 8 takes
    // back the byte that 257 spread.
    std::vector<std::uint8_t> rgb;
    for (const std::uint8_t index : indices) {
        for (const auto& channel : map) rgb.push_back(static_cast<std::uint8_t>(channel[index] >> 8));
    }
    for (const auto& c : orientations) {
        const auto path = folder.path() / ("palette-" + std::to_string(c.orientation) + ".tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, storedWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, storedHeight);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, c.orientation);
        // One strip holds the whole image, so the single write of strip 0 below covers all 28
        // indices.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, storedHeight);
        // The outcome is kept and checked only after TIFFClose: a failing ASSERT returns at once
        // and would leave the file open. The close also completes the file, so it must come before
        // decoding.
        const bool written = TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(indices.data()),
                                                   static_cast<tmsize_t>(indices.size())) > 0;
        TIFFClose(tiff);
        ASSERT_TRUE(written);

        const imaging::DecodedImage decoded = imaging::decodeImage(path);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        const auto view = viewPlanes(rgb, storedWidth, storedHeight, 3, c, w, h);
        EXPECT_EQ(decoded.document.width(), w) << c.orientation;
        EXPECT_EQ(decoded.document.height(), h) << c.orientation;
        ASSERT_EQ(decoded.document.colourPlanes.size(), 3u);
        for (std::size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(decoded.document.colourPlanes[s], view[s]) << "orientation " << c.orientation << " plane " << s;
        }
    }
}

// JPEG is lossy, so the pattern itself can't be the expected result. The decoded plain file stands
// for the stored pixels, and viewPlanes turns those.
TEST(Orientation, JpegExifOrientationGivesTheViewForAllEight) {
    TempDirectory folder;
    const auto rgb = tooltest::patternSamples(storedWidth * 2, storedHeight * 2, 3);
    // The same compressed pixels with and without EXIF: the one without gives the stored order.
    tooltest::writeJpeg(folder.path() / "plain.jpg", storedWidth * 2, storedHeight * 2, 3, rgb);
    const ImageDocument plain = imaging::decodeImageFile(folder.path() / "plain.jpg");
    std::vector<std::uint8_t> stored;
    // viewPlanes takes interleaved samples, so the planes are woven together again.
    for (std::size_t p = 0; p < plain.pixelCount(); ++p) {
        for (const auto& plane : plain.colourPlanes) stored.push_back(plane[p]);
    }
    // EXIF may be written in either byte order, II for little-endian and MM for big-endian. The
    // second round overwrites the files of the first.
    for (const bool bigEndian : {false, true}) {
        for (const auto& c : orientations) {
            const auto path = folder.path() / ("turned-" + std::to_string(c.orientation) + ".jpg");
            tooltest::writeJpeg(path, storedWidth * 2, storedHeight * 2, 3, rgb,
                                tooltest::exifWithOrientation(c.orientation, bigEndian));
            const imaging::DecodedImage decoded = imaging::decodeImage(path);
            std::uint32_t w = 0;
            std::uint32_t h = 0;
            const auto view = viewPlanes(stored, storedWidth * 2, storedHeight * 2, 3, c, w, h);
            EXPECT_EQ(decoded.orientation, c.orientation) << (bigEndian ? "MM" : "II");
            EXPECT_EQ(decoded.document.width(), w) << c.orientation;
            EXPECT_EQ(decoded.document.height(), h) << c.orientation;
            // Comparing the whole vector also checks the number of planes, so no fatal check is
            // needed before it.
            EXPECT_EQ(decoded.document.colourPlanes, view)
                << "orientation " << c.orientation << (bigEndian ? " MM" : " II");
        }
    }
}

TEST(Orientation, MalformedExifIsReadAsNoOrientation) {
    auto exif = tooltest::exifWithOrientation(6, false);
    // Shows that the undamaged segment reads as 6, so that each 0 below comes from the one change
    // made to it.
    ASSERT_EQ(imaging::exifOrientation(exif), 6);
    // Works on a copy, so the cases don't add up.
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto bytes = exif;
        bytes[at] = value;
        return bytes;
    };
    // The TIFF header starts at byte 6, after the EXIF identifier, so its directory offset is at 6
    // + 4 = 10. The orientation entry starts at byte 28, with its type at 30 and its value at 36;
    // a cut after 34 bytes ends within its 12 bytes. The segment is little-endian, so the byte
    // changed is the low one of its field. Valid orientations are 1 to 8, which puts 0 and 9 just
    // outside on either side.
    const struct {
        const char* name;
        std::vector<std::uint8_t> segment;
    } cases[] = {
        {"cut inside the orientation entry", std::vector<std::uint8_t>(exif.begin(), exif.begin() + 34)},
        {"directory offset past the end", withByte(10, 0xF0)},
        {"orientation of another type", withByte(30, 4)},
        {"orientation value 9", withByte(36, 9)},
        {"orientation value 0", withByte(36, 0)},
        {"not EXIF", withByte(0, 'e')},
        {"no byte order mark", withByte(6, 'X')},
    };
    for (const auto& c : cases) {
        // 0 stands for no orientation, and malformed metadata must give it without throwing.
        EXPECT_EQ(imaging::exifOrientation(c.segment), 0) << c.name;
    }
}

} // namespace
