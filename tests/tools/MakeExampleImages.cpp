// Makes the images the documents' example commands name, in the folder it
// is given: photo.png and mask.png, photo.jpg, scan.tif (room for the
// region of its example), big.tif, photo-24mp.jpg (over the pixels of one
// capture: strips), and photos/ with three PNGs, the last one cut short.
#include <tiffio.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qbv-make-example-images FOLDER\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder / "photos");
        using imaging::PngLayout;
        imaging::writePng(folder / "photo.png", 64, 48, PngLayout::rgb8, tooltest::patternSamples(64, 48, 3));
        imaging::writePng(folder / "mask.png", 64, 48, PngLayout::gray8, tooltest::patternSamples(64, 48, 1, 7));
        tooltest::writeJpeg(folder / "photo.jpg", 64, 48, 3, tooltest::patternSamples(64, 48, 3));
        imaging::writeTiff(folder / "scan.tif",
                           tooltest::tiffOf(1000, 700, PHOTOMETRIC_RGB, 3, tooltest::patternSamples(1000, 700, 3)));
        imaging::writeTiff(folder / "big.tif",
                           tooltest::tiffOf(800, 600, PHOTOMETRIC_RGB, 3, tooltest::patternSamples(800, 600, 3)));
        const std::uint32_t width = 6000;
        const std::uint32_t height = 4000;
        tooltest::writeJpeg(folder / "photo-24mp.jpg", width, height, 3,
                            std::vector<std::uint8_t>(std::size_t{3} * width * height, 120));
        for (const char* name : {"a.png", "b.png"}) {
            imaging::writePng(folder / "photos" / name, 16, 12, PngLayout::rgb8, tooltest::patternSamples(16, 12, 3));
        }
        const auto bytes = tooltest::readBytes(folder / "photos" / "a.png");
        tooltest::writeBytes(folder / "photos" / "c-damaged.png",
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qbv-make-example-images: %s\n", error.what());
        return 1;
    }
    return 0;
}
