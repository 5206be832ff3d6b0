// The capture folder's model: its lists of files, in the orders their users
// rely on, and the strip layout the tool cuts by, each against the numbers
// worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/StripLayout.h"

namespace {

using capturefolder::FileRole;

// The array length is deduced, so one helper serves lists of any size. It copies the C strings
// into std::string because comparing const char* elements would compare addresses, not the text.
template <std::size_t n>
std::vector<std::string> listed(const std::array<const char*, n>& names) {
    return {names.begin(), names.end()};
}

TEST(CaptureFolderModel, ListsTheFilesInTheOrderOfTheRolesAsked) {
    using Names = std::vector<std::string>;
    // The names come grouped in the order of the template arguments: pixels gives its two files
    // side by side, then picture gives its two.
    EXPECT_EQ(listed(capturefolder::namesOf<FileRole::manifest, FileRole::record, FileRole::pixels, FileRole::picture,
                                            FileRole::strips, FileRole::hostLog>()),
              (Names{"capture-manifest.json", "native-result.json", "source.rgba", "selection.mask", "source.png",
                     "selection.png", "strips", "host-program.log"}));
    EXPECT_EQ(capturefolder::moduleFilePaths(), (Names{"source.rgba", "selection.mask", "native-result.json"}));
    // A strip number is padded to four digits in the folder name, so 12 becomes 0012.
    EXPECT_EQ(capturefolder::moduleFilePaths(12),
              (Names{"strips/0012/source.rgba", "strips/0012/selection.mask", "strips/0012/native-result.json"}));
    EXPECT_EQ(capturefolder::manifestFilePaths(0, false), capturefolder::moduleFilePaths());
    // Two strips with pictures make 3 + 2 * 3 + 2 = 11 paths: the whole capture's files first,
    // then each strip's, the pictures last.
    EXPECT_EQ(capturefolder::manifestFilePaths(2, true),
              (Names{"source.rgba", "selection.mask", "native-result.json", "strips/0001/source.rgba",
                     "strips/0001/selection.mask", "strips/0001/native-result.json", "strips/0002/source.rgba",
                     "strips/0002/selection.mask", "strips/0002/native-result.json", "source.png", "selection.png"}));
    EXPECT_EQ(capturefolder::pixelFiles[0].bytesPerPixel, 4u);
    EXPECT_EQ(capturefolder::pixelFiles[1].bytesPerPixel, 1u);
}

// Padding goes to four digits and no further: 12345 is read as it stands, while 001 and 00001 are
// refused. Strip 0 stands for the capture's own folder, so strips/0000 is no path.
TEST(CaptureFolderModel, ReadsOnlyThePathsOfACapturesFiles) {
    const struct {
        const char* path;
        bool valid;
        std::uint64_t strip;
    } cases[] = {
        {"source.png", true, 0},
        {"native-result.json", true, 0},
        {"strips/0003/selection.mask", true, 3},
        {"strips/12345/source.rgba", true, 12345},
        {"strips/0001/source.png", false, 0},            // no strip has pictures
        {"strips/0001/capture-manifest.json", false, 0}, // nor a manifest
        {"capture-manifest.json", false, 0},
        {"strips/001/source.rgba", false, 0},
        {"strips/00001/source.rgba", false, 0},
        {"strips/0000/source.rgba", false, 0},
        {"strips/0001", false, 0},
    };
    for (const auto& c : cases) {
        const auto path = capturefolder::parseCaptureFilePath(c.path);
        EXPECT_EQ(path.valid, c.valid) << c.path;
        EXPECT_EQ(path.strip, c.strip) << c.path;
    }
}

// The row counts follow from a limit of 16,777,216 pixels a strip. At width 4097, 4095 rows make
// 16,777,215 pixels and one more would pass it; at 16,777,217 not even one row fits, so there are
// 0 rows and no strips.
TEST(CaptureFolderModel, CutsFullWidthStripsOfTheRowsACaptureHolds) {
    const struct {
        toolcommon::Region region;
        std::uint64_t rowsEach;
        std::vector<std::uint64_t> rows; // of each strip
    } cases[] = {
        {{0, 0, 4097, 4096}, 4095, {4095, 1}},
        {{-5, 100, 8187, 4197}, 2048, {2048, 2048, 1}},
        {{0, 0, 1, 33554432}, 16777216, {16777216, 16777216}},
        {{0, 0, 16777216, 3}, 1, {1, 1, 1}},
        {{0, 0, 16777217, 3}, 0, {}},
    };
    for (const auto& c : cases) {
        const std::uint64_t width = c.region.width();
        const std::uint64_t height = c.region.height();
        EXPECT_EQ(capturefolder::rowsPerStrip(width), c.rowsEach) << width;
        ASSERT_EQ(capturefolder::stripCount(width, height), c.rows.size()) << width;
        // Each strip has to start where the one before it ended, so top carries the last bottom
        // forward.
        std::int32_t top = c.region.top;
        for (std::uint64_t number = 1; number <= c.rows.size(); ++number) {
            EXPECT_EQ(capturefolder::stripRows(width, height, number), c.rows[number - 1]) << width << " " << number;
            // The sum is made in 64 bits and narrowed afterwards, so a row count is never squeezed
            // into 32 bits first.
            const auto bottom = static_cast<std::int32_t>(top + static_cast<std::int64_t>(c.rows[number - 1]));
            EXPECT_EQ(capturefolder::stripRegion(c.region, number),
                      (toolcommon::Region{c.region.left, top, c.region.right, bottom}))
                << width << " " << number;
            top = bottom;
        }
        // The strips together must end at the region's bottom; with none, top has not moved.
        EXPECT_EQ(top, c.rows.empty() ? c.region.top : c.region.bottom) << width;
    }
}

} // namespace
