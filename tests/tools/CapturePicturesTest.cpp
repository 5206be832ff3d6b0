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

} // namespace
