// qbv-capture as a script drives it: an --out folder that is not there yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/imaging/WritePng.h"

namespace {

namespace fs = std::filesystem;
using imaging::PngLayout;

class ScriptUse : public testing::Test {
protected:
    void SetUp() override {
        imaging::writePng(work.path() / "photo.png", 6, 5, PngLayout::rgb8, tooltest::patternSamples(6, 5, 3));
        imaging::writePng(work.path() / "mask.png", 6, 5, PngLayout::gray8, tooltest::patternSamples(6, 5, 1, 2));
        const auto bytes = tooltest::readBytes(work.path() / "photo.png");
        tooltest::writeBytes(work.path() / "damaged.png",
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }

    tooltest::ToolRun capture(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, "--native"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    }

    TempDirectory work;
};

std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

TEST_F(ScriptUse, MissingOutFolderIsCreatedWithItsParentsAndSaysSo) {
    // Relative, as a README example gives it, and a trailing slash.
    const auto run = capture({"photo.png", "--mask", "mask.png", "--out", "runs/today/run1/"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const fs::path made = fs::canonical(work.path() / "runs/today/run1");
    EXPECT_NE(run.out.find("created:            " + made.string() + "\n"), std::string::npos) << run.out;
    for (const char* name : {"source.rgba", "selection.mask", "native-result.json", "capture-manifest.json"}) {
        EXPECT_TRUE(fs::is_regular_file(made / name)) << name;
    }
    // Into it again: there now, so no line says it was made.
    const auto again = capture({"photo.png", "--out", "runs/today/run1"});
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_EQ(again.out.find("created:"), std::string::npos) << again.out;
}

TEST_F(ScriptUse, MissingOutFolderGoesAgainWhenTheRunFailsBeforeACapture) {
    fs::create_directory(work.path() / "there");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"a damaged image", {"damaged.png"}, "damaged or truncated"},
        {"a region the module would refuse", {"photo.png", "--region", "0,0,9,9"}, "does not lie inside"},
        {"a mask of another size", {"photo.png", "--mask", "photo.png"}, "mask"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", "there/new/run"});
        const auto run = capture(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(work.path() / "there" / "new")) << c.name << ": nothing left behind";
        EXPECT_TRUE(fs::is_directory(work.path() / "there")) << c.name << ": what was there stays";
    }
}

TEST_F(ScriptUse, OutFolderThatIsALinkToNothingIsRefusedAndNotMade) {
    fs::create_symlink(work.path() / "elsewhere", work.path() / "link");
    const auto run = capture({"photo.png", "--out", "link"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_NE(run.err.find("qbv-capture: the output folder link is a symbolic link to nothing"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(work.path() / "elsewhere"));
}

} // namespace
