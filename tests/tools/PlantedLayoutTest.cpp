// The verifier judges strips by a layout of its own, not the folder model's
// that the tool cuts by: this program is built with a fault planted in the
// model's layout (QBV_PLANTED_LAYOUT_FAULT: every strip one row short), and
// a capture folder made by it the way the tool makes one (the strips'
// files, the tool's join and the module's record of the whole, the tool's
// manifest) is refused, with a manifest and without one.
#include <gtest/gtest.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/StripLayout.h"
#include "tools/capture-tool/CaptureManifest.h"
#include "tools/capture-tool/StripJoin.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;

// Just over one capture's pixels: the right layout cuts two strips of 2048
// rows and one, the planted one 2047, 2047 and 3.
constexpr std::int32_t wholeWidth = 8192;
constexpr std::int32_t wholeHeight = 4097;

// The whole of `region` in strips as the model cuts it: each strip's files
// as the module writes them (the pixel files sparse), then the whole joined
// from them and its record, as the tool makes it.
void writeByTheModel(const fs::path& folder, const toolcommon::Region& region) {
    const std::uint64_t strips = capturefolder::stripCount(region.width(), region.height());
    std::vector<std::vector<capturetool::StripPart>> parts(capturefolder::pixelFiles.size());
    for (std::uint64_t number = 1; number <= strips; ++number) {
        const toolcommon::Region strip = capturefolder::stripRegion(region, number);
        const fs::path stripFolder = folder / capturefolder::stripFolderPath(number);
        fs::create_directories(stripFolder);
        for (std::size_t i = 0; i < capturefolder::pixelFiles.size(); ++i) {
            const auto& [name, bytesPerPixel] = capturefolder::pixelFiles[i];
            tooltest::writeBytes(stripFolder / name, {});
            fs::resize_file(stripFolder / name, bytesPerPixel * strip.pixelCount());
            parts[i].push_back({stripFolder / name, bytesPerPixel * strip.pixelCount()});
        }
        capturetool::writeRecordOfWhole(stripFolder, static_cast<std::int32_t>(strip.width()),
                                        static_cast<std::int32_t>(strip.height()));
    }
    for (std::size_t i = 0; i < capturefolder::pixelFiles.size(); ++i) {
        capturetool::joinStripFiles(folder / capturefolder::pixelFiles[i].name, parts[i]);
    }
    capturetool::writeRecordOfWhole(folder, wholeWidth, wholeHeight);
}

std::string allProblems(const verify::CaptureVerdict& verdict) {
    std::string text;
    for (const auto& problem : verdict.problems) text += problem + "\n";
    return text;
}

TEST(PlantedLayoutFault, TheFolderTheToolWritesByItIsRefused) {
    const toolcommon::Region region{0, 0, wholeWidth, wholeHeight};
    // The fault is there: the model cuts 2047 rows where the layout asks for 2048.
    ASSERT_EQ(capturefolder::rowsPerStrip(wholeWidth), 2047u);
    ASSERT_EQ(capturefolder::stripCount(wholeWidth, wholeHeight), 3u);
    ASSERT_EQ(capturefolder::stripRows(wholeWidth, wholeHeight, 3), 3u);

    TempDirectory folder;
    writeByTheModel(folder.path(), region);
    const std::string strip1 = "strip 0001's record is of a 8192 x 2047 capture; the whole's strip 1 is 8192 x 2048";
    const std::string strip3 = "strip 0003's record is of a 8192 x 3 capture; the whole's strip 3 is 8192 x 1";

    const verify::CaptureVerdict bySizes = verify::verifyCaptureFolder(folder.path());
    EXPECT_FALSE(bySizes.consistent);
    EXPECT_NE(allProblems(bySizes).find(strip1), std::string::npos) << allProblems(bySizes);
    EXPECT_NE(allProblems(bySizes).find(strip3), std::string::npos) << allProblems(bySizes);

    capturetool::writeCaptureManifest({folder.path(), "large.png", "", region, true, false});
    const verify::CaptureVerdict byManifest = verify::verifyCaptureFolder(folder.path());
    EXPECT_TRUE(byManifest.byManifest);
    EXPECT_FALSE(byManifest.consistent);
    const std::string problems = allProblems(byManifest);
    EXPECT_NE(problems.find(strip1), std::string::npos) << problems;
    EXPECT_NE(problems.find("capture-manifest.json gives strips/0001/source.rgba 67076096 bytes; the record's 8192 x "
                            "4097 capture needs 67108864 bytes"),
              std::string::npos)
        << problems;
}

} // namespace
