// qbv-make-samples DIR [CMYK_PROFILE]: writes the built-in sample images into DIR:
//   sample-rgb.png       384 x 256 RGBA: colour ramps and shapes, alpha fading out
//                        at the left and right edges, a transparent hole
//   sample-rgb-mask.png  its selection: a soft-edged ellipse, 255 inside
//   sample-cmyk.tif      384 x 256 CMYK, 8 bits, ink ramps and patches, with the
//                        CMYK profile embedded
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "tools/common/WholeFile.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace {

constexpr std::uint32_t sampleWidth = 384;
constexpr std::uint32_t sampleHeight = 256;

std::uint8_t clampByte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

void writeRgbSample(const std::filesystem::path& folder) {
    std::vector<std::uint8_t> rgba(std::size_t{sampleWidth} * sampleHeight * 4);
    std::vector<std::uint8_t> mask(std::size_t{sampleWidth} * sampleHeight);
    const double cx = sampleWidth / 2.0;
    const double cy = sampleHeight / 2.0;
    for (std::uint32_t y = 0; y < sampleHeight; ++y) {
        for (std::uint32_t x = 0; x < sampleWidth; ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t{y} * sampleWidth + x) * 4;
            // Background: red across, green down, blue steady.
            double r = 255.0 * x / (sampleWidth - 1);
            double g = 255.0 * y / (sampleHeight - 1);
            double b = 160.0;
            // A white disc with a black ring at the left, a yellow square at the right.
            const double dx = x - 110.0;
            const double dy = y - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 60.0) {
                r = g = b = d > 52.0 ? 0.0 : 255.0;
            }
            if (x >= 240 && x < 320 && y >= 88 && y < 168) {
                r = 250.0;
                g = 220.0;
                b = 20.0;
            }
            p[0] = clampByte(r);
            p[1] = clampByte(g);
            p[2] = clampByte(b);
            // Alpha: opaque in the middle, fading over 48 pixels at either edge,
            // and a fully transparent hole in the yellow square.
            const double edge = std::fmin(x, sampleWidth - 1 - x);
            double a = edge >= 48.0 ? 255.0 : 255.0 * edge / 48.0;
            if (x >= 268 && x < 292 && y >= 116 && y < 140) {
                a = 0.0;
            }
            p[3] = clampByte(a);
            // Selection: an ellipse with a 6-pixel soft edge.
            const double ex = (x - cx) / 150.0;
            const double ey = (y - cy) / 90.0;
            const double reach = (1.0 - std::sqrt(ex * ex + ey * ey)) * 90.0; // pixels inside the edge
            mask[std::size_t{y} * sampleWidth + x] = clampByte(reach >= 6.0 ? 255.0 : 255.0 * reach / 6.0);
        }
    }
    imaging::writePng(folder / "sample-rgb.png", sampleWidth, sampleHeight, imaging::PngLayout::rgba8, rgba);
    imaging::writePng(folder / "sample-rgb-mask.png", sampleWidth, sampleHeight, imaging::PngLayout::gray8, mask);
}

void writeCmykSample(const std::filesystem::path& folder, const std::filesystem::path& profilePath) {
    imaging::TiffPixels pixels;
    pixels.width = sampleWidth;
    pixels.height = sampleHeight;
    pixels.photometric = 5; // separated
    pixels.samplesPerPixel = 4;
    pixels.samples.resize(std::size_t{sampleWidth} * sampleHeight * 4);
    for (std::uint32_t y = 0; y < sampleHeight; ++y) {
        for (std::uint32_t x = 0; x < sampleWidth; ++x) {
            std::uint8_t* p = pixels.samples.data() + (std::size_t{y} * sampleWidth + x) * 4;
            const std::uint32_t band = y / 64; // four bands: cyan, magenta, yellow, black ramps
            const auto ramp = static_cast<std::uint8_t>(x * 255 / (sampleWidth - 1));
            p[0] = p[1] = p[2] = p[3] = 0;
            p[band] = ramp;
            // Patches along the top of each band: mixes of two inks, and a rich black.
            if (y % 64 < 20 && x % 96 >= 8 && x % 96 < 40) {
                const std::uint32_t patch = x / 96;
                p[patch % 4] = 200;
                p[(patch + 1) % 4] = 120;
                if (band == 3 && patch == 3) {
                    p[0] = 150;
                    p[1] = p[2] = 100;
                    p[3] = 255;
                }
            }
        }
    }
    pixels.icc = toolcommon::readFileBytes(profilePath);
    imaging::writeTiff(folder / "sample-cmyk.tif", pixels);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qbv-make-samples DIR CMYK_PROFILE\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        writeRgbSample(folder);
        writeCmykSample(folder, argv[2]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qbv-make-samples: %s\n", failure.what());
        return 1;
    }
}
