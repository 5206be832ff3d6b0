/*
 * Synthesises the benchmark's pictures and writes them as PNG, JPEG or TIFF. makeBenchImage
 * chooses the format and channel count, photoLikeSamples computes the pixels, and a writer for
 * that format stores them. The noise starts from a fixed seed, so equal dimensions and options
 * give equal samples. The overloads taking one side forward to those taking width and height.
 */
#include "bench/tool/BenchImages.h"

#include <tiffio.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "tools/common/UniqueFile.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace toolbench {
namespace {

// An RGB JPEG at quality 90 with libjpeg's defaults (4:2:0), as a camera or
// an editor saves a photograph.
void writeJpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgb) {
    const toolcommon::UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors); // an error exits: these are the benchmark's own images
    // The error manager must be attached before this call, which can itself report an error.
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file.get());
    jpeg.image_width = width;
    jpeg.image_height = height;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows, as
    // this call would reset it.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < height) {
        // libjpeg's row type is not const, though compression only reads the row.
        // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{jpeg.next_scanline} * width * 3);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    if (std::fflush(file.get()) != 0) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

} // namespace

// A sum of a column wave and a row wave for each channel, plus a little
// noise, as photographs have.
std::vector<std::uint8_t> photoLikeSamples(std::uint32_t side, std::uint32_t channels, bool alphaRamp) {
    return photoLikeSamples(side, side, channels, alphaRamp);
}

std::vector<std::uint8_t> photoLikeSamples(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                           bool alphaRamp) {
    // The waves are tabulated per column and per row, so the pixel loop needs only additions and
    // no sine or cosine.
    std::vector<double> across(std::size_t{width} * channels);
    std::vector<double> down(std::size_t{height} * channels);
    for (std::uint32_t i = 0; i < width; ++i) {
        const double t = static_cast<double>(i) / width;
        for (std::uint32_t c = 0; c < channels; ++c) {
            // Adding `c` shifts the broad wave by one radian per channel, so the channels differ;
            // the finer ripple is common to all of them.
            across[std::size_t{i} * channels + c] = 70.0 * std::sin(6.0 * t + c) + 20.0 * std::sin(50.0 * t);
        }
    }
    for (std::uint32_t i = 0; i < height; ++i) {
        const double t = static_cast<double>(i) / height;
        for (std::uint32_t c = 0; c < channels; ++c) {
            down[std::size_t{i} * channels + c] = 60.0 * std::cos(4.0 * t - c);
        }
    }
    std::vector<std::uint8_t> samples(std::size_t{width} * height * channels);
    std::uint32_t noise = 12345;
    std::uint8_t* out = samples.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                // A linear congruential step that relies on wrapping at 2^32. Its top three bits
                // are used, as the low bits of such a generator repeat quickly; less 4, they add
                // -4 to 3.
                noise = noise * 1664525u + 1013904223u;
                const double value = 128.0 + across[std::size_t{x} * channels + c] +
                                     down[std::size_t{y} * channels + c] + static_cast<double>(noise >> 29) - 4.0;
                *out++ = static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
            }
            if (alphaRamp) {
                // `out` has already passed this pixel, so out[-1] is its last channel. A width of
                // 5 gives 0, 63, 127, 191, 255. The divisor means a ramp needs a width of at least
                // 2.
                out[-1] = static_cast<std::uint8_t>(255u * x / (width - 1));
            }
        }
    }
    return samples;
}

const char* imageKindTitle(ImageKind kind) {
    switch (kind) {
    case ImageKind::rgbaPng: return "RGBA PNG";
    case ImageKind::rgbJpeg: return "RGB JPEG";
    case ImageKind::cmykTiff: break;
    }
    return "CMYK TIFF + profile";
}

void makeBenchImage(ImageKind kind, std::uint32_t side, const std::vector<std::uint8_t>& cmykProfile,
                    const std::filesystem::path& path) {
    makeBenchImage(kind, side, side, cmykProfile, path);
}

void makeBenchImage(ImageKind kind, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& cmykProfile, const std::filesystem::path& path) {
    if (kind == ImageKind::rgbaPng) {
        imaging::writePng(path, width, height, imaging::PngLayout::rgba8, photoLikeSamples(width, height, 4, true));
        return;
    }
    if (kind == ImageKind::rgbJpeg) {
        writeJpeg(path, width, height, photoLikeSamples(width, height, 3, false));
        return;
    }
    // The remaining kind is the CMYK TIFF, the only one that uses the profile. Its fourth channel
    // is black ink, not opacity, so it gets no ramp.
    imaging::TiffPixels tiff;
    tiff.width = width;
    tiff.height = height;
    tiff.photometric = PHOTOMETRIC_SEPARATED;
    tiff.samplesPerPixel = 4;
    tiff.samples = photoLikeSamples(width, height, 4, false);
    tiff.icc = cmykProfile;
    imaging::writeTiff(path, tiff);
}

} // namespace toolbench
