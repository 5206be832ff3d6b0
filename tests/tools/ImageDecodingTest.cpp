// Image files into documents, as a host would open them: each input kind
// gives the mode, depth, planes, transparency and profile the file holds,
// CMYK ink inverted into the host's convention, and bad files a message.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace {

using document::Document;
using imaging::ImageError;
using imaging::PngLayout;
using imaging::TiffPixels;

constexpr std::uint32_t width = 21; // odd sizes, more than one 16 x 16 tile each way
constexpr std::uint32_t height = 19;
constexpr std::size_t pixels = std::size_t{width} * height;

// Sample s of pixel p of interleaved bytes, perPixel samples a pixel.
std::vector<std::uint8_t> sampleOf(const std::vector<std::uint8_t>& interleaved, std::size_t perPixel, std::size_t s) {
    std::vector<std::uint8_t> out(interleaved.size() / perPixel);
    for (std::size_t p = 0; p < out.size(); ++p) {
        out[p] = interleaved[p * perPixel + s];
    }
    return out;
}

std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> bytes) {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(255 - byte);
    return bytes;
}

// The document a file must give: the expected planes of interleaved samples.
void expectPlanes(const Document& document, const std::vector<std::uint8_t>& samples, std::size_t colour, bool alpha,
                  bool invertColour, const std::string& name) {
    const std::size_t perPixel = colour + (alpha ? 1 : 0);
    ASSERT_EQ(document.colourPlanes.size(), colour) << name;
    for (std::size_t c = 0; c < colour; ++c) {
        const auto plane = sampleOf(samples, perPixel, c);
        EXPECT_EQ(document.colourPlanes[c], invertColour ? inverted(plane) : plane) << name << " plane " << c;
    }
    ASSERT_EQ(document.transparency.has_value(), alpha) << name;
    if (alpha) {
        EXPECT_EQ(*document.transparency, sampleOf(samples, perPixel, colour)) << name;
    }
}

struct ExactCase {
    const char* name;
    const char* file;
    std::size_t colour; // colour samples a pixel
    bool alpha;
    std::int32_t mode;
    std::vector<std::int16_t> types;
    bool inkInverted;
    void (*write)(const std::filesystem::path&, const std::vector<std::uint8_t>&);
};

// A TIFF of this file's size.
TiffPixels tiffOf(std::uint16_t photometric, std::uint16_t samplesPerPixel, const std::vector<std::uint8_t>& samples) {
    return tooltest::tiffOf(width, height, photometric, samplesPerPixel, samples);
}

const std::vector<std::int16_t> rgbTypes{1, 2, 3};
const std::vector<std::int16_t> cmykTypes{4, 5, 6, 7};

// clang-format off
const ExactCase exactCases[] = {
    {"PNG RGB", "rgb.png", 3, false, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writePng(p, width, height, PngLayout::rgb8, s);
     }},
    {"PNG RGBA", "rgba.png", 3, true, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writePng(p, width, height, PngLayout::rgba8, s);
     }},
    {"PNG grayscale", "gray.png", 1, false, 1, {0}, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writePng(p, width, height, PngLayout::gray8, s);
     }},
    {"TIFF RGB", "rgb.tif", 3, false, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writeTiff(p, tiffOf(PHOTOMETRIC_RGB, 3, s));
     }},
    {"TIFF RGB with straight alpha", "rgba.tif", 3, true, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         auto tiff = tiffOf(PHOTOMETRIC_RGB, 4, s);
         tiff.extraSamples = 1;
         tiff.extraKind = EXTRASAMPLE_UNASSALPHA;
         imaging::writeTiff(p, tiff);
     }},
    {"TIFF RGB in 16 x 16 tiles", "tiled.tif", 3, false, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         auto tiff = tiffOf(PHOTOMETRIC_RGB, 3, s);
         tiff.tiled = true;
         imaging::writeTiff(p, tiff);
     }},
    {"TIFF CMYK", "cmyk.tif", 4, false, 4, cmykTypes, true,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writeTiff(p, tiffOf(PHOTOMETRIC_SEPARATED, 4, s));
     }},
    {"TIFF CMYK in separate planes", "planar.tif", 4, false, 4, cmykTypes, true,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         auto tiff = tiffOf(PHOTOMETRIC_SEPARATED, 4, s);
         tiff.separatePlanes = true;
         imaging::writeTiff(p, tiff);
     }},
    {"TIFF CMYK with alpha, tiled planes", "cmyka.tif", 4, true, 4, cmykTypes, true,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         auto tiff = tiffOf(PHOTOMETRIC_SEPARATED, 5, s);
         tiff.extraSamples = 1;
         tiff.separatePlanes = true;
         tiff.tiled = true;
         imaging::writeTiff(p, tiff);
     }},
    {"TIFF grayscale", "gray.tif", 1, false, 1, {0}, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writeTiff(p, tiffOf(PHOTOMETRIC_MINISBLACK, 1, s));
     }},
};
// clang-format on

TEST(ImageDecoding, LosslessFilesGiveTheirExactPlanes) {
    TempDirectory folder;
    for (const ExactCase& c : exactCases) {
        const std::size_t perPixel = c.colour + (c.alpha ? 1 : 0);
        const auto samples = tooltest::patternSamples(width, height, static_cast<std::uint32_t>(perPixel));
        const auto path = folder.path() / c.file;
        c.write(path, samples);
        const Document document = imaging::decodeImageFile(path);
        EXPECT_EQ(document.imageMode, c.mode) << c.name;
        EXPECT_EQ(document.depth, 8) << c.name;
        EXPECT_EQ(document.width(), width) << c.name;
        EXPECT_EQ(document.height(), height) << c.name;
        EXPECT_EQ(document.bounds.top, 0) << c.name;
        EXPECT_EQ(document.bounds.left, 0) << c.name;
        EXPECT_EQ(document.channelTypes, c.types) << c.name;
        EXPECT_FALSE(document.selection.has_value()) << c.name;
        expectPlanes(document, samples, c.colour, c.alpha, c.inkInverted, c.name);
    }
}

TEST(ImageDecoding, CmykTiffCarriesItsEmbeddedProfile) {
    TempDirectory folder;
    const auto profile = tooltest::cmykProfileBytes();
    auto tiff = tiffOf(PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(width, height, 4));
    tiff.icc = profile;
    imaging::writeTiff(folder.path() / "profiled.tif", tiff);
    const Document document = imaging::decodeImageFile(folder.path() / "profiled.tif");
    EXPECT_EQ(document.icc, profile);
    expectPlanes(document, tiff.samples, 4, false, true, "profiled CMYK");

    imaging::writeTiff(folder.path() / "bare.tif", tiffOf(PHOTOMETRIC_SEPARATED, 4, tiff.samples));
    EXPECT_TRUE(imaging::decodeImageFile(folder.path() / "bare.tif").icc.empty());
}

TEST(ImageDecoding, PremultipliedTiffAlphaGivesStraightColour) {
    TempDirectory folder;
    // Straight colour 200 at alpha 128 is stored as 100; fully transparent as 0.
    std::vector<std::uint8_t> samples(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        const bool clear = p % 2 == 1;
        samples[4 * p + 0] = clear ? 0 : 100;
        samples[4 * p + 1] = clear ? 0 : 64;
        samples[4 * p + 2] = clear ? 0 : 128;
        samples[4 * p + 3] = clear ? 0 : 128;
    }
    auto tiff = tiffOf(PHOTOMETRIC_RGB, 4, samples);
    tiff.extraSamples = 1;
    tiff.extraKind = EXTRASAMPLE_ASSOCALPHA;
    imaging::writeTiff(folder.path() / "premultiplied.tif", tiff);
    const Document document = imaging::decodeImageFile(folder.path() / "premultiplied.tif");
    ASSERT_TRUE(document.transparency.has_value());
    EXPECT_EQ(document.colourPlanes[0][0], 199); // 100 * 255 / 128, rounded
    EXPECT_EQ(document.colourPlanes[1][0], 128);
    EXPECT_EQ(document.colourPlanes[2][0], 255);
    EXPECT_EQ((*document.transparency)[0], 128);
    EXPECT_EQ(document.colourPlanes[0][1], 0);
    EXPECT_EQ((*document.transparency)[1], 0);
}

TEST(ImageDecoding, SixteenBitFilesAreHandedOverAsSixteenBit) {
    TempDirectory folder;
    const auto gray = tooltest::patternSamples16(width, height, 1);
    const auto rgb = tooltest::patternSamples16(width, height, 3);
    auto cmyk = tiffOf(PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples16(width, height, 4));
    cmyk.bitsPerSample = 16;
    auto rgbTiff = tiffOf(PHOTOMETRIC_RGB, 3, rgb);
    rgbTiff.bitsPerSample = 16;
    imaging::writeTiff(folder.path() / "cmyk16.tif", cmyk);
    imaging::writeTiff(folder.path() / "rgb16.tif", rgbTiff);
    imaging::writePng(folder.path() / "gray16.png", width, height, PngLayout::gray16, gray);
    imaging::writePng(folder.path() / "rgb16.png", width, height, PngLayout::rgb16, rgb);
    const struct {
        const char* file;
        std::int32_t mode;
        std::size_t channels;
    } cases[] = {{"cmyk16.tif", 4, 4}, {"rgb16.tif", 3, 3}, {"gray16.png", 1, 1}, {"rgb16.png", 3, 3}};
    for (const auto& c : cases) {
        const Document document = imaging::decodeImageFile(folder.path() / c.file);
        EXPECT_EQ(document.imageMode, c.mode) << c.file;
        EXPECT_EQ(document.depth, 16) << c.file;
        ASSERT_EQ(document.colourPlanes.size(), c.channels) << c.file;
        EXPECT_EQ(document.colourPlanes[0].size(), pixels * 2) << c.file;
    }
    // The TIFF's 16-bit samples arrive unchanged (CMYK: complemented), little-endian.
    const Document rgbDocument = imaging::decodeImageFile(folder.path() / "rgb16.tif");
    std::uint16_t first;
    std::memcpy(&first, rgb.data(), 2);
    EXPECT_EQ(rgbDocument.colourPlanes[0][0], first & 0xFF);
    EXPECT_EQ(rgbDocument.colourPlanes[0][1], first >> 8);
    const Document cmykDocument = imaging::decodeImageFile(folder.path() / "cmyk16.tif");
    std::memcpy(&first, cmyk.samples.data(), 2);
    EXPECT_EQ(cmykDocument.colourPlanes[0][0] | cmykDocument.colourPlanes[0][1] << 8, 65535 - first);
}

TEST(ImageDecoding, JpegGivesItsModeAndNearlyItsPixels) {
    TempDirectory folder;
    // Smooth content, so that quality 100 comes back within a few levels.
    std::vector<std::uint8_t> rgb(pixels * 3);
    std::vector<std::uint8_t> gray(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t x = p % width;
        const std::size_t y = p / width;
        rgb[3 * p] = static_cast<std::uint8_t>(40 + 8 * x);
        rgb[3 * p + 1] = static_cast<std::uint8_t>(30 + 9 * y);
        rgb[3 * p + 2] = 120;
        gray[p] = static_cast<std::uint8_t>(20 + 5 * x + 4 * y);
    }
    tooltest::writeJpeg(folder.path() / "rgb.jpg", width, height, 3, rgb);
    tooltest::writeJpeg(folder.path() / "gray.jpg", width, height, 1, gray);
    const Document rgbDocument = imaging::decodeImageFile(folder.path() / "rgb.jpg");
    EXPECT_EQ(rgbDocument.imageMode, 3);
    EXPECT_EQ(rgbDocument.depth, 8);
    EXPECT_EQ(rgbDocument.channelTypes, rgbTypes);
    EXPECT_FALSE(rgbDocument.transparency.has_value());
    ASSERT_EQ(rgbDocument.colourPlanes.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        const auto expected = sampleOf(rgb, 3, c);
        ASSERT_EQ(rgbDocument.colourPlanes[c].size(), pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            EXPECT_NEAR(rgbDocument.colourPlanes[c][p], expected[p], 4) << "channel " << c << " pixel " << p;
        }
    }
    const Document grayDocument = imaging::decodeImageFile(folder.path() / "gray.jpg");
    EXPECT_EQ(grayDocument.imageMode, 1);
    ASSERT_EQ(grayDocument.colourPlanes.size(), 1u);
    for (std::size_t p = 0; p < pixels; ++p) {
        EXPECT_NEAR(grayDocument.colourPlanes[0][p], gray[p], 2) << p;
    }
}

TEST(ImageDecoding, MaskBecomesTheSelection) {
    TempDirectory folder;
    const auto mask = tooltest::patternSamples(width, height, 1, 9);
    imaging::writePng(folder.path() / "image.png", width, height, PngLayout::rgb8,
                      tooltest::patternSamples(width, height, 3));
    imaging::writePng(folder.path() / "mask.png", width, height, PngLayout::gray8, mask);
    imaging::writeTiff(folder.path() / "mask.tif", tiffOf(PHOTOMETRIC_MINISBLACK, 1, mask));
    for (const char* file : {"mask.png", "mask.tif"}) {
        Document document = imaging::decodeImageFile(folder.path() / "image.png");
        imaging::attachSelectionMask(document, folder.path() / file);
        ASSERT_TRUE(document.selection.has_value()) << file;
        EXPECT_EQ(*document.selection, mask) << file;
    }
}

TEST(ImageDecoding, UnusableMasksAreRefusedWithTheReason) {
    TempDirectory folder;
    imaging::writePng(folder.path() / "image.png", width, height, PngLayout::rgb8,
                      tooltest::patternSamples(width, height, 3));
    imaging::writePng(folder.path() / "small.png", width - 1, height, PngLayout::gray8,
                      tooltest::patternSamples(width - 1, height, 1));
    imaging::writePng(folder.path() / "colour.png", width, height, PngLayout::rgb8,
                      tooltest::patternSamples(width, height, 3));
    imaging::writePng(folder.path() / "deep.png", width, height, PngLayout::gray16,
                      tooltest::patternSamples16(width, height, 1));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"small.png", "is 20 x 19 pixels, the image 21 x 19"},
        {"colour.png", "must be an 8-bit grayscale image"},
        {"deep.png", "must be an 8-bit grayscale image"},
        {"missing.png", "cannot read"},
    };
    for (const auto& c : cases) {
        Document document = imaging::decodeImageFile(folder.path() / "image.png");
        try {
            imaging::attachSelectionMask(document, folder.path() / c.file);
            ADD_FAILURE() << c.file << " was taken as a mask";
        } catch (const ImageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_FALSE(document.selection.has_value()) << c.file;
    }
}

TEST(ImageDecoding, BadFilesGetOneLineThatNamesTheProblem) {
    TempDirectory folder;
    const auto dir = folder.path();
    imaging::writePng(dir / "whole.png", width, height, PngLayout::rgb8, tooltest::patternSamples(width, height, 3));
    tooltest::writeJpeg(dir / "whole.jpg", width, height, 3, tooltest::patternSamples(width, height, 3));
    imaging::writeTiff(dir / "whole.tif", tiffOf(PHOTOMETRIC_RGB, 3, tooltest::patternSamples(width, height, 3)));
    for (const char* name : {"whole.png", "whole.jpg", "whole.tif"}) {
        const auto bytes = tooltest::readBytes(dir / name);
        tooltest::writeBytes(dir / (std::string("cut-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
        tooltest::writeBytes(dir / (std::string("head-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12));
    }
    // A byte flipped in the middle fails the PNG's CRC; the damaged JPEGs and TIFFs are the cut and head ones.
    auto flipped = tooltest::readBytes(dir / "whole.png");
    flipped[flipped.size() / 2] ^= 0x55;
    tooltest::writeBytes(dir / "flipped-whole.png", flipped);
    tooltest::writeBytes(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    tooltest::writeBytes(dir / "empty.png", {});
    const struct {
        const char* file;
        std::string message; // the whole message, or a part of it with `whole` false
        bool whole;
    } cases[] = {
        {"missing.png", "cannot read", false},
        {"notes.txt", "unknown image format", false},
        {"empty.png", "unknown image format", false},
        {"cut-whole.png", "the PNG file " + (dir / "cut-whole.png").string() + " is damaged or truncated", true},
        {"cut-whole.jpg", "the JPEG file " + (dir / "cut-whole.jpg").string() + " is damaged or truncated", true},
        {"cut-whole.tif", "the TIFF file " + (dir / "cut-whole.tif").string() + " is damaged or truncated", true},
        {"head-whole.png", "the PNG file " + (dir / "head-whole.png").string() + " is damaged or truncated", true},
        {"head-whole.jpg", "the JPEG file " + (dir / "head-whole.jpg").string() + " is damaged or truncated", true},
        {"head-whole.tif", "the TIFF file " + (dir / "head-whole.tif").string() + " is damaged or truncated", true},
        {"flipped-whole.png", "the PNG file " + (dir / "flipped-whole.png").string() + " is damaged or truncated",
         true},
        {".", "is a directory", false},
    };
    for (const auto& c : cases) {
        try {
            imaging::decodeImageFile(dir / c.file);
            ADD_FAILURE() << c.file << " was decoded";
        } catch (const ImageError& error) {
            const std::string message = error.what();
            if (c.whole) {
                EXPECT_EQ(message, c.message);
            } else {
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
                EXPECT_NE(message.find(c.file), std::string::npos) << message;
            }
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

} // namespace
