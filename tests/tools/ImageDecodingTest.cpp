// Image files into documents, as a host would open them: each input kind
// gives the mode, depth, planes, transparency and profile the file holds,
// CMYK ink inverted into the host's convention, and bad files a message.
// Hostile files cost what they hold, and streams are read once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <png.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ when it builds with the address sanitizer. Without this macro
// the hooks below are not compiled and peakHeapOf only runs its argument, so the heap limits in
// the tests go unchecked.
#define QBV_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The query sits in an #if of its own because a
// preprocessor without that macro could not parse the call if it stood on the #elif line.
#define QBV_HEAP_HOOKS 1
#endif
#endif
#ifdef QBV_HEAP_HOOKS
// The sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" {
// Declared by hand, so both signatures have to match the runtime's exactly. A result of 0 means
// the hooks were not installed, which peakHeapOf takes as "cannot measure".
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
// The size that was asked for when `block` was allocated. It takes a block that is still
// allocated, which is why onFree can use it: the runtime calls the hook before it releases the
// memory.
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace {

// The most heap in use at once while `run` runs, counted by the sanitizer's
// allocation hooks over every malloc and new of the process (the image
// libraries' too); nullopt in a build without them.
std::atomic<bool> heapCounting{false};
// Signed, because a block allocated before counting began is still subtracted when it is freed
// while counting is on, which can take the sum below zero. Atomic, because the hooks run on
// whichever thread allocates.
std::atomic<std::int64_t> heapInUse{0};
// The highest value heapInUse has reached since peakHeapOf last cleared it. It starts at 0 and is
// only raised during a measurement.
std::atomic<std::int64_t> heapPeak{0};

#ifdef QBV_HEAP_HOOKS
// Runs inside the allocator for each allocation of the process, so it must not allocate: that
// would call it again. While no measurement is on, it returns after one flag test.
void onMalloc(const volatile void*, std::size_t size) {
    if (!heapCounting) return;
    // The level comes from the addition itself, in one atomic step. Reading heapInUse again
    // afterwards could miss a peak, as another thread may have freed memory in between.
    const std::int64_t now = heapInUse += static_cast<std::int64_t>(size);
    std::int64_t peak = heapPeak;
    // Raises the peak without a lock. When another thread has changed heapPeak, the exchange fails
    // and loads the new value into `peak`, so the loop ends either with this level stored or with
    // a higher one already there. With 100 stored and levels 120 and 150 racing, 150 remains in
    // either order.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// The hook is told the address but not the size, so the size is looked up. Freeing a null pointer
// releases nothing and is passed over.
void onFree(const volatile void* block) {
    if (!heapCounting || block == nullptr) return;
    heapInUse -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(block));
}
#endif

// `run` is run exactly once, with hooks or without, and what it throws reaches the caller. The
// figure is the rise above the level at the start, not the whole heap of the process. The counters
// are shared, so one measurement must end before the next begins.
std::optional<std::uint64_t> peakHeapOf(const std::function<void()>& run) {
#ifdef QBV_HEAP_HOOKS
    // A static local, so the hooks are installed on the first call and not again on later ones.
    // They stay in place between measurements, and heapCounting decides whether they count.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (installed) {
        // Both counters are cleared before the flag goes up. The other way round, an allocation
        // made in between would be counted and then wiped, and its later free would pull the level
        // down.
        heapInUse = 0;
        heapPeak = 0;
        heapCounting = true;
        try {
            run();
        } catch (...) {
            // Counting has to end on this path too, or the hooks would go on adding up whatever
            // the process allocates after the failed run.
            heapCounting = false;
            throw;
        }
        heapCounting = false;
        // The explicit template argument makes the atomic convert to its plain value: std::max
        // could not deduce one type from 0 and an atomic.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, heapPeak));
    }
#endif
    run();
    return std::nullopt;
}

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;

using document::ImageDocument;
using imaging::ImageError;
using imaging::PngLayout;
using imaging::TiffPixels;

constexpr std::uint32_t width = 21; // odd sizes, more than one 16 x 16 tile each way
// In tiles of 16 x 16 the image takes 2 x 2 of them. 21 is 16 + 5 and 19 is 16 + 3, so the
// right-hand tiles hold 5 real columns and the lower ones 3 real rows. Tile padding that leaked
// into a plane would show as a wrong sample.
constexpr std::uint32_t height = 19;
constexpr std::size_t pixels = std::size_t{width} * height;

// Sample s of pixel p of interleaved bytes, perPixel samples a pixel.
std::vector<std::uint8_t> sampleOf(const std::vector<std::uint8_t>& interleaved, std::size_t perPixel, std::size_t s) {
    // Works on 8-bit samples, with `s` below `perPixel` and `perPixel` above 0. For {1, 2, 3, 9,
    // 9, 9}, three samples a pixel and s = 1, two pixels come out as {2, 9}.
    std::vector<std::uint8_t> out(interleaved.size() / perPixel);
    for (std::size_t p = 0; p < out.size(); ++p) {
        out[p] = interleaved[p * perPixel + s];
    }
    return out;
}

// Takes a copy, so the caller's samples stay as they were for later comparisons. Applying it twice
// gives the input back, which the mask test relies on for its file with 0 for white.
std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> bytes) {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(255 - byte);
    return bytes;
}

// The document a file must give: the expected planes of interleaved samples.
void expectPlanes(const ImageDocument& document, const std::vector<std::uint8_t>& samples, std::size_t colour,
                  bool alpha, bool invertColour, const std::string& name) {
    // Alpha is the sample that follows the colour samples of a pixel. For CMYK with alpha that
    // makes 5 samples a pixel, with alpha at index 4, the value of `colour`.
    const std::size_t perPixel = colour + (alpha ? 1 : 0);
    // A wrong plane count leaves this function before the loop can index past the planes. An
    // ASSERT returns only from the function it stands in, so the calling test goes on with its
    // next case.
    ASSERT_EQ(document.colourPlanes.size(), colour) << name;
    for (std::size_t c = 0; c < colour; ++c) {
        const auto plane = sampleOf(samples, perPixel, c);
        EXPECT_EQ(document.colourPlanes[c], invertColour ? inverted(plane) : plane) << name << " plane " << c;
    }
    // Tested in both directions: a transparency plane where the file has none fails just as a
    // missing one does. It also has to hold before the optional is dereferenced below.
    ASSERT_EQ(document.transparency.has_value(), alpha) << name;
    if (alpha) {
        // Alpha is compared as stored even when the colour is inverted: the complement applies to
        // ink, not to opacity.
        EXPECT_EQ(*document.transparency, sampleOf(samples, perPixel, colour)) << name;
    }
}

// One lossless round trip: `write` stores a test pattern as `file`, and the decoded document must
// show the mode, channel types and planes given here. Being lossless, the planes are compared for
// equality and not within a tolerance.
struct ExactCase {
    const char* name;
    const char* file;
    std::size_t colour; // colour samples a pixel
    bool alpha;
    std::int32_t mode;
    std::vector<std::int16_t> types;
    // True where the planes must be 255 minus the stored samples. That covers the CMYK files and
    // also the grayscale TIFF that stores white as 0.
    bool inkInverted;
    // A plain function pointer, so the lambdas in the table cannot capture anything: the size
    // comes from the constants above, and the path and the interleaved samples are passed in.
    void (*write)(const std::filesystem::path&, const std::vector<std::uint8_t>&);
};

// A TIFF of this file's size.
TiffPixels tiffOf(std::uint16_t photometric, std::uint16_t samplesPerPixel, const std::vector<std::uint8_t>& samples) {
    return tooltest::tiffOf(width, height, photometric, samplesPerPixel, samples);
}

// The same list is expected with and without alpha, so transparency adds no entry to channelTypes.
// Both lists must stand above exactCases, which copies them while the variables of this file are
// initialised in order.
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
         // Declares that the last of the four samples is not a colour. As unassociated alpha it is
         // straight, so the colour must come back without any division by alpha.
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
         // The samples handed over are interleaved here too, and the expected planes are the same
         // as for the contiguous file: the storage layout must not be visible in the document.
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
    {"TIFF grayscale, 0 for white", "white.tif", 1, false, 1, {0}, true,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         imaging::writeTiff(p, tiffOf(PHOTOMETRIC_MINISWHITE, 1, s));
     }},
    {"PNG RGB, interlaced", "interlaced.png", 3, false, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         // The two `true` arguments belong together: the rows have to be laid out in interlace
         // passes when the header announces them. At 21 x 19 none of the seven passes is empty, so
         // each of them is exercised.
         tooltest::writeBytes(p, tooltest::pngBytes(width, height, 8, PNG_COLOR_TYPE_RGB, true,
                                                    tooltest::storedPngRows(width, height, 3, s, true)));
     }},
    {"PNG RGBA, interlaced", "interlaced-rgba.png", 3, true, 3, rgbTypes, false,
     [](const std::filesystem::path& p, const std::vector<std::uint8_t>& s) {
         tooltest::writeBytes(p, tooltest::pngBytes(width, height, 8, PNG_COLOR_TYPE_RGBA, true,
                                                    tooltest::storedPngRows(width, height, 4, s, true)));
     }},
};
// clang-format on

TEST(ImageDecoding, LosslessFilesGiveTheirExactPlanes) {
    TempDirectory folder;
    for (const ExactCase& c : exactCases) {
        const std::size_t perPixel = c.colour + (c.alpha ? 1 : 0);
        // The pattern is made for the sample count of the case, alpha included, and is both what
        // gets written and what the planes are compared with.
        const auto samples = tooltest::patternSamples(width, height, static_cast<std::uint32_t>(perPixel));
        const auto path = folder.path() / c.file;
        c.write(path, samples);
        const ImageDocument document = imaging::decodeImageFile(path);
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
    const ImageDocument document = imaging::decodeImageFile(folder.path() / "profiled.tif");
    EXPECT_EQ(document.icc, profile);
    expectPlanes(document, tiff.samples, 4, false, true, "profiled CMYK");

    // A file built afresh with the same samples and no profile set. Its document must have an
    // empty profile, so the decoder may not supply one of its own for CMYK.
    imaging::writeTiff(folder.path() / "bare.tif", tiffOf(PHOTOMETRIC_SEPARATED, 4, tiff.samples));
    EXPECT_TRUE(imaging::decodeImageFile(folder.path() / "bare.tif").icc.empty());
}

TEST(ImageDecoding, PremultipliedTiffAlphaGivesStraightColour) {
    TempDirectory folder;
    // Straight colour 200 at alpha 128 is stored as 100; fully transparent as 0.
    std::vector<std::uint8_t> samples(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        // Even pixels are half transparent, odd ones fully transparent. Pixels 0 and 1 therefore
        // show both cases, and they are the ones checked below.
        const bool clear = p % 2 == 1;
        // Premultiplied colour cannot exceed its alpha, so the three values stay at or below 128.
        // The third equals the alpha, which stands for full colour, 255.
        samples[4 * p + 0] = clear ? 0 : 100;
        samples[4 * p + 1] = clear ? 0 : 64;
        samples[4 * p + 2] = clear ? 0 : 128;
        samples[4 * p + 3] = clear ? 0 : 128;
    }
    auto tiff = tiffOf(PHOTOMETRIC_RGB, 4, samples);
    tiff.extraSamples = 1;
    // This tag alone tells the decoder to divide: the straight-alpha TIFF in exactCases has the
    // same four-sample layout, and there the colour must come back untouched.
    tiff.extraKind = EXTRASAMPLE_ASSOCALPHA;
    imaging::writeTiff(folder.path() / "premultiplied.tif", tiff);
    const ImageDocument document = imaging::decodeImageFile(folder.path() / "premultiplied.tif");
    ASSERT_TRUE(document.transparency.has_value());
    EXPECT_EQ(document.colourPlanes[0][0], 199); // 100 * 255 / 128, rounded
    // 64 * 255 / 128 is 127.5, which has to round up to 128. A division that cuts off the fraction
    // would give 127.
    EXPECT_EQ(document.colourPlanes[1][0], 128);
    EXPECT_EQ(document.colourPlanes[2][0], 255);
    EXPECT_EQ((*document.transparency)[0], 128);
    // At alpha 0 there is nothing to divide by. The pixel must come out as 0, with its
    // transparency kept at 0.
    EXPECT_EQ(document.colourPlanes[0][1], 0);
    EXPECT_EQ((*document.transparency)[1], 0);
}

TEST(ImageDecoding, SixteenBitFilesAreHandedOverAsSixteenBit) {
    TempDirectory folder;
    const auto gray = tooltest::patternSamples16(width, height, 1);
    const auto rgb = tooltest::patternSamples16(width, height, 3);
    auto cmyk = tiffOf(PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples16(width, height, 4));
    // The sample vectors hold bytes, two for each 16-bit sample in the host's byte order.
    // bitsPerSample is what makes the writer take them in pairs.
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
        const ImageDocument document = imaging::decodeImageFile(folder.path() / c.file);
        EXPECT_EQ(document.imageMode, c.mode) << c.file;
        EXPECT_EQ(document.depth, 16) << c.file;
        ASSERT_EQ(document.colourPlanes.size(), c.channels) << c.file;
        // The planes are bytes as well, so a plane of 399 pixels has 798 of them.
        EXPECT_EQ(document.colourPlanes[0].size(), pixels * 2) << c.file;
    }
    // The TIFF's 16-bit samples arrive unchanged (CMYK: complemented), little-endian.
    const ImageDocument rgbDocument = imaging::decodeImageFile(folder.path() / "rgb16.tif");
    std::uint16_t first;
    // Copied out of the byte vector, which is valid at any alignment. The sample is read in the
    // host's order and then compared with the plane byte by byte, low byte first.
    std::memcpy(&first, rgb.data(), 2);
    EXPECT_EQ(rgbDocument.colourPlanes[0][0], first & 0xFF);
    EXPECT_EQ(rgbDocument.colourPlanes[0][1], first >> 8);
    const ImageDocument cmykDocument = imaging::decodeImageFile(folder.path() / "cmyk16.tif");
    std::memcpy(&first, cmyk.samples.data(), 2);
    // The shift binds tighter than the |, so the two bytes are joined as low + 256 * high. The
    // complement is taken over the whole 16 bits: a stored 0x1234 must arrive as 0xEDCB, in the
    // plane as CB ED.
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
        // The ramps stay within a byte over the whole image. Red ends at 40 + 8 * 20 = 200, green
        // at 30 + 9 * 18 = 192 and gray at 20 + 100 + 72 = 192, so no value wraps and puts a hard
        // edge into the smooth content.
        rgb[3 * p] = static_cast<std::uint8_t>(40 + 8 * x);
        rgb[3 * p + 1] = static_cast<std::uint8_t>(30 + 9 * y);
        rgb[3 * p + 2] = 120;
        gray[p] = static_cast<std::uint8_t>(20 + 5 * x + 4 * y);
    }
    tooltest::writeJpeg(folder.path() / "rgb.jpg", width, height, 3, rgb);
    tooltest::writeJpeg(folder.path() / "gray.jpg", width, height, 1, gray);
    const ImageDocument rgbDocument = imaging::decodeImageFile(folder.path() / "rgb.jpg");
    EXPECT_EQ(rgbDocument.imageMode, 3);
    EXPECT_EQ(rgbDocument.depth, 8);
    EXPECT_EQ(rgbDocument.channelTypes, rgbTypes);
    EXPECT_FALSE(rgbDocument.transparency.has_value());
    ASSERT_EQ(rgbDocument.colourPlanes.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        const auto expected = sampleOf(rgb, 3, c);
        ASSERT_EQ(rgbDocument.colourPlanes[c].size(), pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            // The tolerance is wider than the 2 allowed for gray below, because colour also passes
            // through the conversion to YCbCr and back, which adds rounding of its own.
            EXPECT_NEAR(rgbDocument.colourPlanes[c][p], expected[p], 4) << "channel " << c << " pixel " << p;
        }
    }
    const ImageDocument grayDocument = imaging::decodeImageFile(folder.path() / "gray.jpg");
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
    // Inverted samples in a file that stores white as 0 describe the same mask: 200 is stored as
    // 55 and must be read as 255 - 55 = 200. All three files therefore have one expected
    // selection.
    imaging::writeTiff(folder.path() / "mask-white.tif", tiffOf(PHOTOMETRIC_MINISWHITE, 1, inverted(mask)));
    for (const char* file : {"mask.png", "mask.tif", "mask-white.tif"}) {
        // Decoded afresh for each mask, so that a selection left from the previous one cannot pass
        // for the result of this one.
        ImageDocument document = imaging::decodeImageFile(folder.path() / "image.png");
        imaging::attachSelectionMask(document, folder.path() / file);
        ASSERT_TRUE(document.selection.has_value()) << file;
        EXPECT_EQ(*document.selection, mask) << file;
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
        // Two thirds of the file leave the format recognisable and part of the content in place,
        // so the damage appears only while the decoder reads on.
        tooltest::writeBytes(dir / (std::string("cut-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
        // Twelve bytes cover the 8-byte signature of a PNG, the 8-byte header of a TIFF and the
        // start marker of a JPEG, and not much more. The format is recognised, so the message must
        // say damaged and not unknown.
        tooltest::writeBytes(dir / (std::string("head-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12));
    }
    // A byte flipped in the middle fails the PNG's CRC; the damaged JPEGs and TIFFs are the cut and head ones.
    auto flipped = tooltest::readBytes(dir / "whole.png");
    // An exclusive or with a nonzero value changes the byte whatever it held, so the file is
    // damaged for certain.
    flipped[flipped.size() / 2] ^= 0x55;
    tooltest::writeBytes(dir / "flipped-whole.png", flipped);
    tooltest::writeBytes(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    // With no bytes there is no signature to go by. The case below therefore expects the
    // unknown-format message, not the one for a damaged PNG, whatever the file's extension says.
    tooltest::writeBytes(dir / "empty.png", {});
    const struct {
        const char* file;
        // Complete messages are compared where the full wording, path included, is fixed. The
        // other cases look for a fragment, and the file's name is then searched for separately.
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
            // Records the failure without leaving the loop, so the remaining files are still
            // tried. An exception other than ImageError is not caught here and fails the test as a
            // whole.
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

// Hostile files: a header that claims far more than the file holds. Each
// is refused as damaged, naming the file, with at most `mostHeap` bytes of
// heap in use at any time (the whole claim would be gigabytes).
struct HostileCase {
    const char* name;
    const char* file;
    // A function and not the bytes themselves: a file is built when its turn comes, so the large
    // ones are not all in memory together, and building them stays outside the measured heap.
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* cause; // in the message after "is damaged or truncated", or "" when the library found it
    std::uint64_t mostHeap;
};

std::vector<std::uint8_t> zeros(std::size_t count) {
    return std::vector<std::uint8_t>(count, 0);
}

// `keep` is a fraction from 0 to 1, and the length is rounded down: 10 bytes at 0.25 leave 2. A
// value above 1 would lengthen the data with zeros.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, double keep) {
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
    return bytes;
}

// A flat 4000 x 4000 grayscale PNG, plain or interlaced: deflate at its best.
std::vector<std::uint8_t> flatGrayPng(bool interlaced) {
    constexpr std::size_t side = 4000;
    // Every stored byte is zero, filter bytes too: only their count differs.
    std::size_t stored = side * (1 + side);
    if (interlaced) {
        stored = 0;
        for (int pass = 0; pass < 7; ++pass) {
            // Each pass stores rows of its own, with a filter byte for each. The samples still add
            // up to 16,000,000, but the rows are now 500 + 500 + 500 + 1000 + 1000 + 2000 + 2000 =
            // 7500, which makes 16,007,500 bytes. The sum holds because no pass is empty at this
            // size.
            stored += std::size_t{PNG_PASS_ROWS(side, pass)} * (1 + PNG_PASS_COLS(side, pass));
        }
    }
    return tooltest::pngBytes(side, side, 8, PNG_COLOR_TYPE_GRAY, interlaced, zeros(stored));
}

// Bytes that do not compress.
std::vector<std::uint8_t> noise(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A fixed start gives the same bytes on each run, so file sizes and heap peaks can be
    // reproduced.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus. The top byte
        // is used because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// A 2000 x 2000 RGB PNG of noise (12 MB of rows), of which the first quarter arrives.
std::vector<std::uint8_t> cutNoisePng(bool interlaced) {
    constexpr std::uint32_t side = 2000;
    // Noise hardly shrinks under deflate, so a quarter of the file is about a quarter of the rows.
    // In the plain file these are the first 500 or so. In the interlaced one they are roughly the
    // first five passes, which together hold 1/4 of the pixels. The decoded rows would take
    // 12,000,000 bytes, more than the 8 MiB these cases are allowed.
    const auto rows = tooltest::storedPngRows(side, side, 3, noise(std::size_t{side} * side * 3), interlaced);
    return cut(tooltest::pngBytes(side, side, 8, PNG_COLOR_TYPE_RGB, interlaced, rows, 1), 0.25);
}

// The same as a baseline JPEG.
std::vector<std::uint8_t> cutNoiseJpeg() {
    constexpr std::uint32_t side = 2000;
    // Needed only because writeJpeg writes to a path. The bytes are read back into memory before
    // the function returns and the folder object is destroyed.
    TempDirectory folder;
    tooltest::writeJpeg(folder.path() / "noise.jpg", side, side, 3, noise(std::size_t{side} * side * 3));
    return cut(tooltest::readBytes(folder.path() / "noise.jpg"), 0.25);
}

// The sizes are 16 bits wide, as a JPEG frame header stores them, so a claim can go up to 65535 a
// side. The coded data still belongs to the small image.
std::vector<std::uint8_t> withJpegFrameSizeOf(std::vector<std::uint8_t> jpeg, std::uint16_t w, std::uint16_t h) {
    return tooltest::withJpegFrameSize(std::move(jpeg), w, h);
}

std::vector<std::uint8_t> smallJpeg(bool progressive) {
    TempDirectory folder;
    const auto path = folder.path() / "small.jpg";
    tooltest::writeJpeg(path, 64, 64, 3, tooltest::patternSamples(64, 64, 3), {}, progressive);
    return tooltest::readBytes(path);
}

// The codes TIFF uses in a directory entry for 16-bit and 32-bit unsigned values.
constexpr std::uint16_t shortType = 3;
constexpr std::uint16_t longType = 4;

// A TIFF of one strip (or tile, with `tile` > 0 its width and height) of `data`, claiming `width` x `height`.
std::vector<std::uint8_t> claimingTiff(std::uint32_t claimedWidth, std::uint32_t claimedHeight,
                                       std::uint16_t photometric, std::uint32_t samplesPerPixel,
                                       std::uint16_t compression, const std::vector<std::uint8_t>& data,
                                       std::uint32_t tile = 0) {
    std::vector<tooltest::TiffEntry> entries = {
        {TIFFTAG_IMAGEWIDTH, longType, {claimedWidth}},
        {TIFFTAG_IMAGELENGTH, longType, {claimedHeight}},
        {TIFFTAG_BITSPERSAMPLE, shortType, {8}},
        {TIFFTAG_COMPRESSION, shortType, {compression}},
        {TIFFTAG_PHOTOMETRIC, shortType, {photometric}},
        {TIFFTAG_SAMPLESPERPIXEL, shortType, {samplesPerPixel}},
        {TIFFTAG_PLANARCONFIG, shortType, {PLANARCONFIG_CONTIG}},
    };
    // A TIFF is laid out either in tiles or in strips, so one set of tags or the other is written.
    // In both, the single block starts at offset 8, right behind the 8-byte TIFF header.
    if (tile > 0) {
        entries.push_back({TIFFTAG_TILEWIDTH, longType, {tile}});
        entries.push_back({TIFFTAG_TILELENGTH, longType, {tile}});
        entries.push_back({TIFFTAG_TILEOFFSETS, longType, {8}});
        entries.push_back({TIFFTAG_TILEBYTECOUNTS, longType, {static_cast<std::uint32_t>(data.size())}});
    } else {
        // A strip as tall as the image makes the one strip answer for all of the claimed rows,
        // however few bytes `data` has.
        entries.push_back({TIFFTAG_ROWSPERSTRIP, longType, {claimedHeight}});
        entries.push_back({TIFFTAG_STRIPOFFSETS, longType, {8}});
        entries.push_back({TIFFTAG_STRIPBYTECOUNTS, longType, {static_cast<std::uint32_t>(data.size())}});
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        // A palette image of 8 bits needs 256 entries for each of red, green and blue. With the
        // map in place, the file is not refused for lacking one before the fault under test is
        // reached.
        entries.push_back({TIFFTAG_COLORMAP, shortType, std::vector<std::uint32_t>(3 * 256, 0x8000)});
    }
    if (samplesPerPixel > 3 && photometric == PHOTOMETRIC_RGB) {
        // The samples beyond the three of RGB are declared as extra ones, of unspecified kind. For
        // the case of 65535 samples a pixel this makes a tag of 65532 values.
        entries.push_back({TIFFTAG_EXTRASAMPLES, shortType, std::vector<std::uint32_t>(samplesPerPixel - 3, 0)});
    }
    return tooltest::tiffBytes(entries, data);
}

// A `side` x `side` 8-bit RGB TIFF in strips of `rows` rows, at `offsets`
// with `counts` bytes each, compressed as `compression`; `data` follows the
// header.
std::vector<std::uint8_t> rgbTiffInStrips(std::uint32_t side, std::uint32_t compression, std::uint32_t rows,
                                          std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> counts,
                                          const std::vector<std::uint8_t>& data) {
    // `offsets` and `counts` need one entry for each strip, that is `side` / `rows` of them, and
    // nothing here checks it. Offsets count from the start of the file, so `data` begins at 8.
    return tooltest::tiffBytes(
        {
            {TIFFTAG_IMAGEWIDTH, longType, {side}},
            {TIFFTAG_IMAGELENGTH, longType, {side}},
            {TIFFTAG_BITSPERSAMPLE, shortType, {8, 8, 8}},
            {TIFFTAG_COMPRESSION, shortType, {compression}},
            {TIFFTAG_PHOTOMETRIC, shortType, {PHOTOMETRIC_RGB}},
            {TIFFTAG_SAMPLESPERPIXEL, shortType, {3}},
            {TIFFTAG_ROWSPERSTRIP, longType, {rows}},
            {TIFFTAG_STRIPOFFSETS, longType, std::move(offsets)},
            {TIFFTAG_STRIPBYTECOUNTS, longType, std::move(counts)},
        },
        data);
}

// A 2000 x 2000 RGB TIFF of 20 strips whose directory comes first and whose
// data ends after the first strip, as a download cut short leaves it.
std::vector<std::uint8_t> tiffCutAfterItsFirstStrip() {
    constexpr std::uint32_t side = 2000;
    constexpr std::uint32_t rows = 100;
    constexpr std::uint32_t stripBytes = side * rows * 3;
    std::vector<std::uint32_t> offsets;
    // A strip takes 2000 * 100 * 3 = 600,000 bytes, so the first lies at 8, the second at 600,008
    // and so on. Only one strip's worth of data is supplied, and it ends just where the second
    // strip should begin.
    for (std::uint32_t strip = 0; strip < side / rows; ++strip) offsets.push_back(8 + strip * stripBytes);
    const std::vector<std::uint32_t> counts(offsets.size(), stripBytes);
    return rgbTiffInStrips(side, COMPRESSION_NONE, rows, std::move(offsets), counts, noise(stripBytes));
}

// A 4000 x 4000 RGB TIFF of 400 deflated strips of 10 rows that all point
// at the same bytes, one strip's worth: each strip can hold what it claims,
// the file cannot hold them all.
std::vector<std::uint8_t> tiffOfStripsSharingTheirBytes() {
    constexpr std::uint32_t side = 4000;
    constexpr std::uint32_t rows = 10;
    const std::vector<std::uint8_t> strip(std::size_t{side} * rows * 3, 0);
    // compressBound gives the largest size the result could have, and compress2 then replaces
    // packedSize with the size it used. The buffer must be cut to that afterwards, or its unused
    // tail would count as strip data.
    uLongf packedSize = compressBound(static_cast<uLong>(strip.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, strip.data(), static_cast<uLong>(strip.size()), 9);
    packed.resize(packedSize);
    const std::uint32_t strips = side / rows;
    // All 400 strips have offset 8. Deflate expands at most about 1032 to 1, so the byte counts
    // added up would seem enough for the claimed 48,000,000 bytes. Only a comparison with the size
    // of the file itself shows that the data is not there.
    return rgbTiffInStrips(side, COMPRESSION_ADOBE_DEFLATE, rows, std::vector<std::uint32_t>(strips, 8),
                           std::vector<std::uint32_t>(strips, static_cast<std::uint32_t>(packed.size())), packed);
}

// Wording of the refusal made by comparing sizes. A case that names it as its cause must be
// stopped by that comparison and not by an error met later while decoding.
const char* const cannotHold = "bytes cannot hold the";

// clang-format off
const HostileCase hostileCases[] = {
    {"PNG of 16384 x 16384 16-bit RGBA with two rows", "claims.png",
     [] {
         // A row is a filter byte and 16384 * 8 bytes, so two rows make 262,146 bytes against a
         // claim of 2 GiB. 16384 x 16384 is 268,435,456 pixels, exactly what a document may hold,
         // so the refusal cannot come from the size limit.
         return tooltest::pngBytes(16384, 16384, 16, PNG_COLOR_TYPE_RGBA, false, zeros(2 * (1 + 16384 * 8)));
     }, cannotHold, 4 * mebibyte},
    // 12 MB of rows, of which a quarter arrives: memory follows the rows.
    {"PNG cut at a quarter", "cut.png", [] { return cutNoisePng(false); }, "", 8 * mebibyte},
    {"interlaced PNG cut at a quarter", "cut-interlaced.png", [] { return cutNoisePng(true); }, "", 8 * mebibyte},
    {"baseline JPEG cut at a quarter", "cut.jpg", cutNoiseJpeg, "", 8 * mebibyte},
    {"progressive JPEG claiming 16384 x 16384", "claims-progressive.jpg",
     [] { return withJpegFrameSizeOf(smallJpeg(true), 16384, 16384); }, cannotHold, 4 * mebibyte},
    {"baseline JPEG claiming 16384 x 16384", "claims-baseline.jpg",
     [] { return withJpegFrameSizeOf(smallJpeg(false), 16384, 16384); }, cannotHold, 4 * mebibyte},
    // More blocks than 8 a byte, as few as a looser bound would let through.
    {"baseline JPEG claiming 24 blocks a byte", "claims-24-blocks-a-byte.jpg",
     [] {
         auto jpeg = smallJpeg(false);
         // Colour subsampled 2 x 2: 1.5 blocks of 8 x 8 a 64 pixels.
         const auto side = static_cast<std::uint16_t>(std::sqrt(24.0 * static_cast<double>(jpeg.size()) * 64 / 1.5));
         // A side of s pixels has s * s / 64 * 1.5 blocks. Setting that to 24 times the file's
         // bytes gives s = 32 * sqrt(bytes): a file of 1600 bytes would claim 1280 x 1280, which
         // is 38,400 blocks or 24 a byte. The size is read before the bytes are moved away here.
         return withJpegFrameSizeOf(std::move(jpeg), side, side);
     }, cannotHold, 4 * mebibyte},
    {"CMYK TIFF of 60000 x 4000 in 16 bytes", "claims-cmyk.tif",
     [] { return claimingTiff(60000, 4000, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_NONE, zeros(16)); }, "",
     4 * mebibyte},
    {"deflated CMYK TIFF of 60000 x 4000 in 100 bytes", "claims-deflated-cmyk.tif",
     [] { return claimingTiff(60000, 4000, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_ADOBE_DEFLATE, zeros(100)); },
     cannotHold, 4 * mebibyte},
    {"TIFF of one 32768 x 32768 tile in 4 kB", "claims-tile.tif",
     [] { return claimingTiff(16000, 16000, PHOTOMETRIC_RGB, 3, COMPRESSION_ADOBE_DEFLATE, zeros(4000), 32768); },
     cannotHold, 4 * mebibyte},
    {"TIFF of 65535 samples a pixel", "claims-samples.tif",
     [] { return claimingTiff(1000, 1000, PHOTOMETRIC_RGB, 65535, COMPRESSION_ADOBE_DEFLATE, zeros(100)); }, "",
     8 * mebibyte},
    {"TIFF of a tile 2^31 wide", "claims-tile-width.tif",
     [] { return claimingTiff(100, 16, PHOTOMETRIC_RGB, 3, COMPRESSION_ADOBE_DEFLATE, zeros(100), 0x80000000u); },
     "", 4 * mebibyte},
    // The file as a whole could hold both strips; its first cannot hold its own rows.
    {"TIFF whose first deflated strip is far too short for its rows", "short-strip.tif",
     [] {
         constexpr std::uint32_t side = 1000;
         constexpr std::uint32_t first = 100;
         // A strip of 500 rows is 1,500,000 bytes. The 1,499,000 given to the second could hold
         // both strips many times over at deflate's 1032 to 1, while the 100 of the first expand
         // to 103,200 at the most. A check of the file's total alone would let this pass.
         const std::uint32_t second = side * side * 3 / 2 - 1000;
         auto data = zeros(first);
         const auto rest = noise(second);
         data.insert(data.end(), rest.begin(), rest.end());
         return rgbTiffInStrips(side, COMPRESSION_ADOBE_DEFLATE, side / 2, {8, 8 + first}, {first, second}, data);
     },
     cannotHold, 4 * mebibyte},
    {"TIFF cut after its first strip", "cut.tif", tiffCutAfterItsFirstStrip,
     "strip 2 of 20 lies beyond the end of the file", 4 * mebibyte},
    {"palette TIFF of 16000 x 16000 in 64 bytes", "claims-palette.tif",
     [] { return claimingTiff(16000, 16000, PHOTOMETRIC_PALETTE, 1, COMPRESSION_ADOBE_DEFLATE, zeros(64)); },
     cannotHold, 4 * mebibyte},
    {"TIFF whose 400 strips share one strip's bytes", "shared-strips.tif", tiffOfStripsSharingTheirBytes, cannotHold,
     4 * mebibyte},
    // Read through libtiff's RGBA raster, which fills in what it could not decode unless told to stop.
    {"palette TIFF whose deflated strip is not deflate", "palette-not-deflate.tif",
     [] { return claimingTiff(100, 100, PHOTOMETRIC_PALETTE, 1, COMPRESSION_ADOBE_DEFLATE, noise(64)); }, "",
     4 * mebibyte},
    {"palette TIFF of a compression libtiff does not know", "palette-unknown-compression.tif",
     [] { return claimingTiff(100, 100, PHOTOMETRIC_PALETTE, 1, 234, zeros(64)); }, "", 4 * mebibyte},
};
// clang-format on

TEST(ImageDecoding, HostileFilesAreRefusedAtTheCostOfWhatTheyHold) {
    TempDirectory folder;
    for (const HostileCase& c : hostileCases) {
        const auto path = folder.path() / c.file;
        // The file is built and written before the measurement starts, and its bytes are freed
        // with the end of this statement, so neither counts towards the peak.
        tooltest::writeBytes(path, c.bytes());
        // Stays empty when the decoder accepts the file, and the check for the damage message then
        // fails. No separate failure for a successful decode is needed.
        std::string message;
        const auto peak = peakHeapOf([&] {
            try {
                imaging::decodeImageFile(path);
            } catch (const ImageError& error) {
                message = error.what();
            }
        });
        EXPECT_NE(message.find(path.string() + " is damaged or truncated"), std::string::npos)
            << c.name << ": " << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << c.name << ": " << message;
        // Without the sanitizer there is no figure. The messages above are checked in such a build
        // all the same.
        if (peak) {
            EXPECT_LE(*peak, c.mostHeap) << c.name << ": " << *peak / mebibyte << " MiB";
        }
    }
}

// Files of a kind the decoder does not take, each refused with its reason
// before anything is decoded.
TEST(ImageDecoding, KindsThatAreNotTakenAreRefusedWithTheReason) {
    TempDirectory folder;
    const auto cmyk = tooltest::patternSamples(16, 16, 4);
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
        // The two TIFF cases carry all the data their headers claim, 16 * 16 * 1 = 256 and 16 * 16
        // * 3 = 768 bytes. The refusal can then come only from the sample count, not from missing
        // data.
        const char* reason;
    } cases[] = {
        {"cmyk.jpg", tooltest::cmykJpegBytes(16, 16, cmyk, false), "CMYK JPEG is not supported"},
        {"ycck.jpg", tooltest::cmykJpegBytes(16, 16, cmyk, true), "CMYK JPEG is not supported"},
        // Without the check, the samples of a pixel are read past the end of the row.
        {"rgb-of-one-sample.tif", claimingTiff(16, 16, PHOTOMETRIC_RGB, 1, COMPRESSION_NONE, zeros(256)),
         "has 1 samples a pixel, fewer than its colour model needs"},
        {"cmyk-of-three-samples.tif", claimingTiff(16, 16, PHOTOMETRIC_SEPARATED, 3, COMPRESSION_NONE, zeros(3 * 256)),
         "has 3 samples a pixel, fewer than its colour model needs"},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / c.file;
        tooltest::writeBytes(path, c.bytes);
        try {
            imaging::decodeImageFile(path);
            ADD_FAILURE() << c.file << " was decoded";
        } catch (const ImageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.file << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

// A PNG's tRNS chunk: the alpha of each palette entry, or the one gray or
// RGB value that is transparent.
TEST(ImageDecoding, PngTransparencyChunkGivesTheTransparency) {
    constexpr std::uint32_t w = 4;
    constexpr std::uint32_t h = 2;
    // The second row runs through the four palette entries backwards. tRNS gives alpha to entries
    // 0 and 1 only, so entries 2 and 3 must be opaque: 0, 1, 2, 3 becomes 0, 128, 255, 255.
    const std::vector<std::uint8_t> indices{0, 1, 2, 3, 3, 2, 1, 0};
    // The chunk names gray 80 as a two-byte value with the high byte first. The three pixels of
    // exactly 80 become transparent and the others stay at 255.
    const std::vector<std::uint8_t> gray{10, 80, 200, 80, 0, 255, 80, 11};
    // Transparent is 1, 2, 3 as a whole. The pixels 1, 2, 4 and 3, 2, 1 are there to stay opaque:
    // all three samples have to match, each in its own place.
    const std::vector<std::uint8_t> rgb{1, 2, 3, 9, 9, 9, 1, 2, 3, 1, 2, 4, 0, 0, 0, 1, 2, 3, 3, 2, 1, 255, 255, 255};
    const struct {
        const char* name;
        int colourType;
        std::vector<std::uint8_t> samples; // as stored
        std::size_t perPixel;
        std::vector<tooltest::PngChunk> chunks;
        // A palette file stores one sample a pixel but must give three planes of looked-up
        // colours. For gray and RGB the planes equal the stored samples even at transparent
        // pixels, so the colour beneath is kept.
        std::vector<std::vector<std::uint8_t>> planes;
        std::vector<std::uint8_t> transparency;
    } cases[] = {
        {"palette",
         PNG_COLOR_TYPE_PALETTE,
         indices,
         1,
         {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}}, {"tRNS", {0, 128}}},
         {{10, 40, 70, 100, 100, 70, 40, 10}, {20, 50, 80, 110, 110, 80, 50, 20}, {30, 60, 90, 120, 120, 90, 60, 30}},
         {0, 128, 255, 255, 255, 255, 128, 0}},
        {"gray", PNG_COLOR_TYPE_GRAY, gray, 1, {{"tRNS", {0, 80}}}, {gray}, {255, 0, 255, 0, 255, 255, 0, 255}},
        {"RGB",
         PNG_COLOR_TYPE_RGB,
         rgb,
         3,
         {{"tRNS", {0, 1, 0, 2, 0, 3}}},
         {sampleOf(rgb, 3, 0), sampleOf(rgb, 3, 1), sampleOf(rgb, 3, 2)},
         {0, 255, 0, 255, 255, 0, 255, 255}},
    };
    TempDirectory folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / (std::string(c.name) + ".png");
        tooltest::writeBytes(path, tooltest::pngBytes(w, h, 8, c.colourType, false,
                                                      tooltest::storedPngRows(w, h, c.perPixel, c.samples, false), 9,
                                                      c.chunks));
        const ImageDocument document = imaging::decodeImageFile(path);
        EXPECT_EQ(document.colourPlanes, c.planes) << c.name;
        ASSERT_TRUE(document.transparency.has_value()) << c.name;
        EXPECT_EQ(*document.transparency, c.transparency) << c.name;
    }
}

// A 64 x 64 TIFF of one JPEG-compressed strip of a smooth gradient, written
// by libtiff (RGB goes through the strip reader, YCbCr through libtiff's
// RGBA raster); with `corrupt`, an end-of-image marker halfway through the
// strip's data, which libjpeg papers over with gray and a warning.
std::vector<std::uint8_t> jpegTiff(std::uint16_t photometric, bool corrupt) {
    constexpr std::uint32_t side = 64;
    TempDirectory folder;
    const auto path = folder.path() / "jpeg.tif";
    {
        TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
        // An EXPECT with a return of its own, since the ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_NE(tiff, nullptr);
        if (tiff == nullptr) return {};
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Has to come before the quality and the colour mode: libtiff knows those two tags only
        // once the JPEG codec has been chosen.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        // Lets the caller go on handing over RGB rows: the codec converts them to YCbCr as it
        // writes. Without it the rows would have to be in YCbCr already.
        if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
        std::vector<std::uint8_t> row(side * 3);
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                // The ramps reach 63 * 4 = 252 at the far edge, so they fit a byte without
                // wrapping.
                row[x * 3] = static_cast<std::uint8_t>(x * 4);
                row[x * 3 + 1] = static_cast<std::uint8_t>(y * 4);
                row[x * 3 + 2] = 128;
            }
            EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
        }
        // Closing writes out the strip and the directory, so it has to happen before the file is
        // read back below.
        TIFFClose(tiff);
    }
    std::vector<std::uint8_t> bytes = tooltest::readBytes(path);
    if (corrupt) {
        TIFF* tiff = TIFFOpen(path.string().c_str(), "r");
        EXPECT_NE(tiff, nullptr);
        if (tiff == nullptr) return {};
        // Strip 0 is the only one, because a strip was set to have as many rows as the image. Its
        // place is taken from the directory libtiff wrote, not assumed.
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, 0);
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
        EXPECT_LT(offset + count, bytes.size() + 1);
        // Two bytes are overwritten and none are added or removed, so the offsets and byte counts
        // in the directory remain true. The file differs from a sound one in its JPEG data alone.
        bytes[offset + count / 2] = 0xFF;
        bytes[offset + count / 2 + 1] = 0xD9;
    }
    return bytes;
}

// libjpeg decodes what it can of corrupt data, fills in the rest and goes
// on with a warning: a TIFF whose JPEG data it warned of is refused, as a
// JPEG file is; a sound one decodes close to what was written.
TEST(ImageDecoding, JpegCompressedTiffIsDecodedWholeOrRefused) {
    const struct {
        const char* name;
        std::uint16_t photometric;
        bool corrupt;
    } cases[] = {
        {"RGB", PHOTOMETRIC_RGB, false},
        {"YCbCr", PHOTOMETRIC_YCBCR, false},
        {"RGB, corrupt", PHOTOMETRIC_RGB, true},
        {"YCbCr, corrupt", PHOTOMETRIC_YCBCR, true},
    };
    TempDirectory folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / "jpeg.tif";
        tooltest::writeBytes(path, jpegTiff(c.photometric, c.corrupt));
        if (c.corrupt) {
            try {
                imaging::decodeImageFile(path);
                ADD_FAILURE() << c.name << ": decoded";
            } catch (const ImageError& error) {
                EXPECT_NE(std::string(error.what())
                              .find(path.string() + " is damaged or truncated: its "
                                                    "JPEG-compressed data is corrupt"),
                          std::string::npos)
                    << c.name << ": " << error.what();
            }
            continue;
        }
        const ImageDocument document = imaging::decodeImageFile(path);
        ASSERT_EQ(document.width(), 64) << c.name;
        ASSERT_EQ(document.colourPlanes.size(), 3u) << c.name;
        // The largest error over all 64 * 64 * 3 = 12,288 samples is reported once, instead of one
        // failure for each sample that is off.
        int worst = 0;
        for (std::uint32_t y = 0; y < 64; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                const int expected[] = {static_cast<int>(x * 4), static_cast<int>(y * 4), 128};
                for (std::size_t plane = 0; plane < 3; ++plane) {
                    const int got = document.colourPlanes[plane][y * 64 + x];
                    worst = std::max(worst, std::abs(got - expected[plane]));
                }
            }
        }
        EXPECT_LE(worst, 12) << c.name;
    }
}

// What libpng, libjpeg and the bounds could refuse though it is sound: more
// columns or rows than libpng's default limit, deflate at its best, a flat
// progressive JPEG, an interlaced image whose last passes are empty.
TEST(ImageDecoding, SoundFilesAtTheEdgesAreDecoded) {
    TempDirectory folder;
    const struct {
        const char* file;
        std::uint32_t width;
        std::uint32_t height;
        // A single gray row of 1,000,001 pixels takes 1,000,002 stored bytes with its filter byte.
        // The same pixels as rows of one take 2,000,002, since each row brings a filter byte of
        // its own.
        std::function<std::vector<std::uint8_t>()> bytes;
    } cases[] = {
        {"wide.png", 1'000'001, 1,
         [] { return tooltest::pngBytes(1'000'001, 1, 8, PNG_COLOR_TYPE_GRAY, false, zeros(1'000'002)); }},
        {"tall.png", 1, 1'000'001,
         [] { return tooltest::pngBytes(1, 1'000'001, 8, PNG_COLOR_TYPE_GRAY, false, zeros(2'000'002)); }},
        {"flat.png", 4000, 4000, [] { return flatGrayPng(false); }},
        {"flat-interlaced.png", 4000, 4000, [] { return flatGrayPng(true); }},
        {"one-pixel-interlaced.png", 1, 1,
         [] {
             // A filter byte and the one sample. The pixel belongs to the first pass, and the
             // other six have no pixels and store nothing, so two bytes are the complete image.
             return tooltest::pngBytes(1, 1, 8, PNG_COLOR_TYPE_GRAY, true, {0, 77});
         }},
        {"flat-progressive.jpg", 2048, 2048,
         [] {
             TempDirectory scratch;
             // A progressive scan can code a long run of empty blocks at once, so a flat image
             // packs far more blocks into a byte than a detailed one. A bound on blocks a byte
             // must still let this file through.
             tooltest::writeJpeg(scratch.path() / "flat.jpg", 2048, 2048, 3, zeros(2048 * 2048 * 3), {}, true);
             return tooltest::readBytes(scratch.path() / "flat.jpg");
         }},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / c.file;
        tooltest::writeBytes(path, c.bytes());
        try {
            const ImageDocument document = imaging::decodeImageFile(path);
            EXPECT_EQ(document.width(), c.width) << c.file;
            EXPECT_EQ(document.height(), c.height) << c.file;
        } catch (const ImageError& error) {
            ADD_FAILURE() << c.file << ": " << error.what();
        }
    }
    // Reads the file the loop left in the folder. The loop compares sizes only, and this adds that
    // the pixel of the first pass arrives with its value.
    EXPECT_EQ(imaging::decodeImageFile(folder.path() / "one-pixel-interlaced.png").colourPlanes[0][0], 77);
}

// A complete image costs what it decodes to: its interleaved samples and
// its planes, twice the document at the most, and the libraries' little.
TEST(ImageDecoding, CompleteImagesCostWhatTheyDecodeTo) {
    TempDirectory folder;
    constexpr std::uint32_t side = 1500;
    // Noise makes the PNG and TIFF files about as large as their samples. A decoder that also held
    // a copy of the whole file would go past the bound of twice the document.
    const auto rgba = noise(std::size_t{side} * side * 4);
    const auto rgb = noise(std::size_t{side} * side * 3);
    const struct {
        const char* file;
        std::size_t samplesPerPixel;
        std::function<void(const std::filesystem::path&)> write;
    } cases[] = {
        {"rgba.png", 4, [&](const auto& p) { imaging::writePng(p, side, side, PngLayout::rgba8, rgba); }},
        {"rgba-interlaced.png", 4,
         [&](const auto& p) {
             tooltest::writeBytes(p, tooltest::pngBytes(side, side, 8, PNG_COLOR_TYPE_RGBA, true,
                                                        tooltest::storedPngRows(side, side, 4, rgba, true), 1));
         }},
        {"rgb.jpg", 3, [&](const auto& p) { tooltest::writeJpeg(p, side, side, 3, rgb); }},
        {"rgb.tif", 3,
         [&](const auto& p) { imaging::writeTiff(p, tooltest::tiffOf(side, side, PHOTOMETRIC_RGB, 3, rgb)); }},
        {"rgb-tiled.tif", 3,
         [&](const auto& p) {
             auto tiff = tooltest::tiffOf(side, side, PHOTOMETRIC_RGB, 3, rgb);
             tiff.tiled = true;
             imaging::writeTiff(p, tiff);
         }},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / c.file;
        // Writing takes place outside the measurement, so what the encoder allocates does not
        // count as a cost of decoding.
        c.write(path);
        const std::uint64_t documentBytes = std::uint64_t{side} * side * c.samplesPerPixel;
        const auto peak = peakHeapOf([&] { EXPECT_EQ(imaging::decodeImageFile(path).width(), side) << c.file; });
        if (peak) {
            // For the RGBA files a document is 1500 * 1500 * 4 = 9,000,000 bytes, so the peak may
            // reach 18,000,000 and one MiB more. A third full-size buffer would fail the test.
            EXPECT_LE(*peak, 2 * documentBytes + mebibyte)
                << c.file << ": " << *peak / mebibyte << " MiB for a document of " << documentBytes / mebibyte
                << " MiB";
        }
    }
}

TEST(ImageDecoding, SizesOverTheDocumentLimitAreTooLargeNotDamaged) {
    TempDirectory folder;
    const struct {
        const char* file;
        // These files are also far too short for what they claim, so the size limit has to be
        // tested before the data is found missing. 20000 x 20000 is 400,000,000 pixels and 65000 x
        // 65000 is 4,225,000,000, which no longer fits a signed 32-bit integer.
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"huge.png", tooltest::pngBytes(20000, 20000, 8, PNG_COLOR_TYPE_GRAY, false, zeros(20001))},
        {"huge.jpg", withJpegFrameSizeOf(smallJpeg(false), 65000, 65000)},
        {"huge.tif", claimingTiff(20000, 20000, PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, zeros(16))},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / c.file;
        tooltest::writeBytes(path, c.bytes);
        try {
            imaging::decodeImageFile(path);
            ADD_FAILURE() << c.file << " was decoded";
        } catch (const ImageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path.string() + " of "), std::string::npos) << message;
            EXPECT_NE(message.find("pixels is too large: a document holds at most 268,435,456 pixels"),
                      std::string::npos)
                << message;
        }
    }
}

// A pipe, a FIFO and standard input are read once and decode as the file
// does; a FIFO nobody writes to and a device of zeros are refused at once.
TEST(ImageDecoding, StreamsAreReadOnceOrRefusedWithTheReason) {
    TempDirectory folder;
    const auto samples = tooltest::patternSamples(width, height, 3);
    imaging::writePng(folder.path() / "image.png", width, height, PngLayout::rgb8, samples);
    const auto bytes = tooltest::readBytes(folder.path() / "image.png");
    // Takes over the descriptor and closes it at the end, which is how the reader learns that the
    // stream is over. A write to a pipe may take fewer bytes than offered, so the loop goes on
    // from where the last one stopped.
    auto writeAll = [&bytes](int fd) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    };
    auto expectImage = [&](const ImageDocument& document, const char* how) {
        EXPECT_EQ(document.width(), width) << how;
        ASSERT_EQ(document.colourPlanes.size(), 3u) << how;
        EXPECT_EQ(document.colourPlanes[1], sampleOf(samples, 3, 1)) << how;
    };

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Written from a thread of its own, because a pipe holds a limited amount: a writer that fills
    // it waits until somebody reads.
    std::thread pipeWriter(writeAll, ends[1]);
    expectImage(imaging::decodeImageFile("/dev/fd/" + std::to_string(ends[0])), "a pipe by its path");
    pipeWriter.join();
    ::close(ends[0]);

    ASSERT_EQ(::pipe(ends), 0);
    // Keeps standard input reachable under another number while the pipe stands in for it, so that
    // it can be put back for the tests that follow.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    std::thread inputWriter(writeAll, ends[1]);
    // Errors are caught here so that the join and the return of standard input below still happen.
    // Destroying a thread that has not been joined would end the whole process.
    try {
        expectImage(imaging::decodeImageFile("-"), "standard input");
    } catch (const ImageError& error) {
        ADD_FAILURE() << error.what();
    }
    inputWriter.join();
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);

    // A regular file as standard input, read from where it stands.
    auto prefixed = bytes;
    prefixed.insert(prefixed.begin(), {'j', 'u', 'n', 'k'});
    tooltest::writeBytes(folder.path() / "prefixed", prefixed);
    const int file = ::open((folder.path() / "prefixed").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // Moves past the four bytes of "junk". dup2 shares the file position, so standard input starts
    // at the PNG signature. A decoder that went back to the beginning would find no known format.
    ASSERT_EQ(::lseek(file, 4, SEEK_SET), 4);
    const int savedAgain = ::dup(STDIN_FILENO);
    ::dup2(file, STDIN_FILENO);
    ::close(file);
    try {
        expectImage(imaging::decodeImageFile("-"), "a file as standard input, its first bytes read");
    } catch (const ImageError& error) {
        ADD_FAILURE() << error.what();
    }
    ::dup2(savedAgain, STDIN_FILENO);
    ::close(savedAgain);

    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the open is done inside the
    // thread as well. On the main thread it would never return, as the decoder would not get to
    // run.
    std::thread fifoWriter([&] { writeAll(::open(fifo.c_str(), O_WRONLY)); });
    expectImage(imaging::decodeImageFile(fifo), "a FIFO");
    fifoWriter.join();

    const struct {
        std::filesystem::path path;
        const char* message;
    } refused[] = {
        {fifo, "it is a FIFO and nothing was written to it in 0 seconds"},
        {"/dev/zero", "unknown image format (not PNG, JPEG or TIFF): /dev/zero"},
    };
    for (const auto& r : refused) {
        try {
            // A short wait of its own instead of decodeImageFile's, so the idle FIFO is given up
            // quickly. /dev/zero never ends, so it has to be refused by its first bytes and not
            // read to the end.
            imaging::decodeImage(imaging::ImageInput::open(r.path, std::chrono::milliseconds(200)));
            ADD_FAILURE() << r.path << " was decoded";
        } catch (const ImageError& error) {
            EXPECT_NE(std::string(error.what()).find(r.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(r.path.string()), std::string::npos) << error.what();
        }
    }
}

// A big-endian TIFF ("MM") of more bytes than one read of a pipe gives, or
// the stream's first chunk, comes whole through a pipe.
TEST(ImageDecoding, BigEndianTiffLargerThanOneReadComesWholeThroughAPipe) {
    constexpr std::uint32_t side = 640; // 1.2 MB of samples
    const auto samples = tooltest::patternSamples(side, side, 3);
    TempDirectory folder;
    const auto path = folder.path() / "big-endian.tif";
    // The "b" asks libtiff for big-endian byte order, it does not mean binary mode. The check for
    // 'M' further down makes sure the file came out that way.
    TIFF* tiff = TIFFOpen(path.c_str(), "wb");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    bool written = true;
    for (std::uint32_t y = 0; y < side; ++y) {
        // Once a row has failed, the short circuit skips the rest. The result is asserted only
        // after TIFFClose, so the handle is closed on failure too.
        written =
            written && TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(samples.data()) + y * side * 3, y, 0) == 1;
    }
    TIFFClose(tiff);
    ASSERT_TRUE(written);
    const auto bytes = tooltest::readBytes(path);
    // Checks the fixture, not the decoder: 640 * 640 * 3 = 1,228,800 bytes of samples have to
    // leave a file above 1,048,576, or the test would no longer cover what it is for.
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    ASSERT_EQ(bytes[0], 'M');

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&bytes, in = ends[1]] {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(in, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::close(in);
    });
    // A refusal is recorded and not passed on, so the draining and the join below are reached and
    // the writer thread is not destroyed while running.
    try {
        const ImageDocument document = imaging::decodeImageFile("/dev/fd/" + std::to_string(ends[0]));
        EXPECT_EQ(document.width(), side);
        expectPlanes(document, samples, 3, false, false, "big-endian TIFF through a pipe");
    } catch (const ImageError& error) {
        ADD_FAILURE() << error.what();
    }
    // Whatever the decoder left unread, so that the writer ends.
    std::vector<std::uint8_t> rest(1 << 16);
    // read returns 0 once the writer has closed its end and the pipe is empty. Without this loop a
    // writer with bytes left would wait on a full pipe, and the join would wait for it forever.
    while (::read(ends[0], rest.data(), rest.size()) > 0) {
    }
    writer.join();
    ::close(ends[0]);
}

} // namespace
