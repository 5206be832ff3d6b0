#include "bench/tool/BenchImages.h"

#include <tiffio.h>

#include <cmath>

#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace toolbench {

// A sum of a column wave and a row wave for each channel, plus a little
// noise, as photographs have.
std::vector<std::uint8_t> photoLikeSamples(std::uint32_t side, std::uint32_t channels, bool alphaRamp) {
    std::vector<double> across(std::size_t{side} * channels);
    std::vector<double> down(std::size_t{side} * channels);
    for (std::uint32_t i = 0; i < side; ++i) {
        const double t = static_cast<double>(i) / side;
        for (std::uint32_t c = 0; c < channels; ++c) {
            across[std::size_t{i} * channels + c] = 70.0 * std::sin(6.0 * t + c) + 20.0 * std::sin(50.0 * t);
            down[std::size_t{i} * channels + c] = 60.0 * std::cos(4.0 * t - c);
        }
    }
    std::vector<std::uint8_t> samples(std::size_t{side} * side * channels);
    std::uint32_t noise = 12345;
    std::uint8_t* out = samples.data();
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double value = 128.0 + across[std::size_t{x} * channels + c] +
                                     down[std::size_t{y} * channels + c] + static_cast<double>(noise >> 29) - 4.0;
                *out++ = static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
            }
            if (alphaRamp) {
                out[-1] = static_cast<std::uint8_t>(255u * x / (side - 1));
            }
        }
    }
    return samples;
}

const char* imageKindTitle(ImageKind kind) {
    return kind == ImageKind::rgbaPng ? "RGBA PNG" : "CMYK TIFF + profile";
}

void makeBenchImage(ImageKind kind, std::uint32_t side, const std::vector<std::uint8_t>& cmykProfile,
                    const std::filesystem::path& path) {
    if (kind == ImageKind::rgbaPng) {
        imaging::writePng(path, side, side, imaging::PngLayout::rgba8, photoLikeSamples(side, 4, true));
        return;
    }
    imaging::TiffPixels tiff;
    tiff.width = side;
    tiff.height = side;
    tiff.photometric = PHOTOMETRIC_SEPARATED;
    tiff.samplesPerPixel = 4;
    tiff.samples = photoLikeSamples(side, 4, false);
    tiff.icc = cmykProfile;
    imaging::writeTiff(path, tiff);
}

} // namespace toolbench
