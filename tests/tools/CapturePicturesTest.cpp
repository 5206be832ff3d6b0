// The pictures of a capture: when one cannot be written in full, neither
// stays, so that no cut picture passes for the capture's; begun while the
// strips are still captured, they are the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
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

// Noise of `bytes` bytes, so that the pictures' bands hold something to compress.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> out(bytes);
    for (auto& byte : out) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

// Pictures begun before the strips' files exist, each strip written only
// when the pictures first wait for it (as the module writes it during the
// run): the same bytes as pictures made once every strip is there, or, when
// a strip never comes or is of the wrong size, no picture at all.
TEST(CapturePictures, BegunBeforeTheStripsEndTheyAreTheSameBytesOrNone) {
    constexpr std::uint32_t width = 700;
    const std::vector<std::uint32_t> stripRows{900, 900, 437}; // several bands of the encoder each
    std::uint32_t height = 0;
    for (const auto rows : stripRows) height += rows;
    const struct {
        const char* name;
        std::size_t failing; // the strip (from 1) that never ends; 0 for none
        bool shortMask;      // the last strip's selection.mask a byte short
        const char* says;
    } cases[] = {
        {"every strip ends", 0, false, nullptr},
        {"the second strip never ends", 2, false, "strip 2 failed"},
        {"a strip file of the wrong size", 0, true, "holds 305899 bytes, not 305900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDirectory folder;
        std::vector<fs::path> sources;
        std::vector<fs::path> masks;
        for (std::size_t k = 0; k < stripRows.size(); ++k) {
            sources.push_back(folder.path() / ("source" + std::to_string(k) + ".rgba"));
            masks.push_back(folder.path() / ("mask" + std::to_string(k)));
        }
        std::mutex mutex;
        std::size_t written = 0;
        std::shared_mutex steps;
        capturetool::StripsAsTheyCome timing;
        timing.stripRows = stripRows;
        timing.waitForStrips = [&](std::size_t strips) {
            const std::lock_guard<std::mutex> lock(mutex);
            for (; written < strips; ++written) {
                if (written + 1 == c.failing) throw std::runtime_error("strip 2 failed");
                const std::size_t pixels = std::size_t{width} * stripRows[written];
                const bool cut = c.shortMask && written + 1 == stripRows.size();
                tooltest::writeBytes(sources[written], noise(4 * pixels, static_cast<std::uint32_t>(written)));
                tooltest::writeBytes(masks[written], noise(pixels - (cut ? 1 : 0), 99));
            }
        };
        timing.holdStep = [&] { return std::shared_lock<std::shared_mutex>(steps); };
        const fs::path beside = folder.path() / "beside";
        fs::create_directory(beside);
        try {
            capturetool::writeCapturePictures(beside, width, height, sources, masks, timing);
            EXPECT_EQ(c.says, nullptr) << "pictures were made";
        } catch (const std::runtime_error& error) {
            ASSERT_NE(c.says, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        if (c.says != nullptr) {
            EXPECT_FALSE(fs::exists(beside / "source.png"));
            EXPECT_FALSE(fs::exists(beside / "selection.png"));
            continue;
        }
        const auto made = capturetool::writeCapturePictures(folder.path(), width, height, sources, masks);
        for (const char* name : {"source.png", "selection.png"}) {
            EXPECT_EQ(tooltest::readBytes(beside / name), tooltest::readBytes(folder.path() / name)) << name;
        }
        const auto picture = tooltest::readBytes(folder.path() / "source.png");
        EXPECT_EQ(made.sourceDigest.bytes, picture.size());
        EXPECT_EQ(made.sourceDigest.xxh128, verify::xxh128Hex(picture.data(), picture.size()));
    }
}

} // namespace
