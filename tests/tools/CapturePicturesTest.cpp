// The pictures of a capture: when one cannot be written in full, neither
// stays, so that no cut picture passes for the capture's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/capture-tool/CapturePictures.h"

namespace {

namespace fs = std::filesystem;

TEST(CapturePictures, APictureThatCannotBeWrittenLeavesNeitherPicture) {
    // Noise, so that source.png is far over the 4096 bytes past which a write to /dev/full fails at once.
    constexpr std::uint32_t side = 256;
    std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4);
    std::uint32_t state = 12345;
    for (auto& byte : rgba) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    for (const char* full : {"source.png", "selection.png"}) {
        const TempDirectory folder;
        tooltest::writeBytes(folder.path() / "source.rgba", rgba);
        tooltest::writeBytes(folder.path() / "selection.mask",
                             std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + side * side));
        fs::create_symlink("/dev/full", folder.path() / full);
        try {
            capturetool::writeCapturePictures(folder.path(), side, side);
            ADD_FAILURE() << full << " on a full device was written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "source.png"))) << full;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "selection.png"))) << full;
    }
}

// Pixel files that do not hold width x height pixels, longer as well as
// shorter, in one piece or in strips, are refused and leave no picture.
TEST(CapturePictures, PixelFilesOfAnotherSizeThanWidthTimesHeightAreRefused) {
    constexpr std::uint32_t width = 8;
    constexpr std::uint32_t height = 4;
    const struct {
        const char* name;
        std::size_t sourceBytes; // of the first part; the second, in strips, holds the rest
        std::size_t maskBytes;
        bool inStrips;
        const char* says;
    } cases[] = {
        {"source one byte longer", width * height * 4 + 1, width * height, false,
         "source.rgba holds 129 bytes, not 128"},
        {"mask one byte longer", width * height * 4, width * height + 1, false,
         "selection.mask holds 33 bytes, not 32"},
        {"mask one byte shorter", width * height * 4, width * height - 1, false,
         "selection.mask holds 31 bytes, not 32"},
        {"strips' source longer", width * height * 2 + 1, width * height, true,
         "the 2 strips' source.rgba files hold 129 bytes, not 128"},
    };
    for (const auto& c : cases) {
        const TempDirectory folder;
        std::vector<fs::path> source{folder.path() / "source.rgba"};
        std::vector<fs::path> mask{folder.path() / "selection.mask"};
        tooltest::writeBytes(source[0], std::vector<std::uint8_t>(c.sourceBytes, 7));
        tooltest::writeBytes(mask[0], std::vector<std::uint8_t>(c.maskBytes, 255));
        if (c.inStrips) {
            source.push_back(folder.path() / "source2.rgba");
            tooltest::writeBytes(source[1], std::vector<std::uint8_t>(width * height * 2, 7));
        }
        try {
            capturetool::writeCapturePictures(folder.path(), width, height, source, mask);
            ADD_FAILURE() << c.name << ": pictures were made";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.name << ": " << error.what();
        }
        EXPECT_FALSE(fs::exists(folder.path() / "source.png")) << c.name;
        EXPECT_FALSE(fs::exists(folder.path() / "selection.png")) << c.name;
    }
}

} // namespace
