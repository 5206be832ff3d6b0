// qbv-capture as a script drives it: an --out folder that is not there yet,
// --quiet and --json, the line of a capture that took no selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/JsonReport.h"
#include "tests/tools/ToolRun.h"
#include "tools/imaging/WritePng.h"

namespace {

namespace fs = std::filesystem;
using imaging::PngLayout;

// Runs the capture program as a child process on tiny generated images and checks its exit code,
// its two output streams and the folders it leaves. The fixture gives each test a temporary folder
// of its own, fills it with a photo, a mask and a cut-off photo, and runs the tool there, so
// relative arguments resolve inside it. What one run leaves is still there for the next run of the
// same test, and several checks depend on that. Only the interruption check starts the tool
// without capture(), because it has to signal the process while it is still running.
class ScriptUse : public testing::Test {
protected:
    void SetUp() override {
        imaging::writePng(work.path() / "photo.png", 6, 5, PngLayout::rgb8, tooltest::patternSamples(6, 5, 3));
        imaging::writePng(work.path() / "mask.png", 6, 5, PngLayout::gray8, tooltest::patternSamples(6, 5, 1, 2));
        const auto bytes = tooltest::readBytes(work.path() / "photo.png");
        // Half the file, rounded down, keeps the start of the PNG but loses its closing IEND
        // chunk, so the file can be opened but never decoded to the end.
        tooltest::writeBytes(work.path() / "damaged.png",
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }

    tooltest::ToolRun capture(const std::vector<std::string>& arguments) {
        // --native goes in front of the test's own arguments because a test may pass "--", after
        // which an option would be taken for a file name.
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, "--native"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    }

    TempDirectory work;
};

// The lines of `out` but for a "swept:" line, which a run prints when it
// finds the scratch folder of a killed run (another test's, run meanwhile).
std::size_t linesBesideSweeps(const std::string& out) {
    std::size_t lines = 0;
    // A final newline leaves `at` equal to the size and ends the loop, so it adds no empty line; a
    // last line without a newline is still counted before the break. "created: a\nswept:
    // b\ncaptured c\n" gives 2, and empty output gives 0.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        if (out.compare(at, 7, "swept: ") != 0) ++lines;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

TEST_F(ScriptUse, MissingOutFolderIsCreatedWithItsParentsAndSaysSo) {
    // Relative, as a README example gives it, and a trailing slash.
    const auto run = capture({"photo.png", "--mask", "mask.png", "--out", "runs/today/run1/"});
    // ASSERT, not EXPECT: canonical() below throws when the folder does not exist.
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const fs::path made = fs::canonical(work.path() / "runs/today/run1");
    // rfind with position 0 can match only at the start, so this demands that the "created:" line
    // come first. The path in it is absolute and without the trailing slash that was passed.
    EXPECT_EQ(run.out.rfind("created: " + made.string() + "\n", 0), 0u) << run.out;
    for (const char* name : {"source.rgba", "selection.mask", "native-result.json", "capture-manifest.json"}) {
        EXPECT_TRUE(fs::is_regular_file(made / name)) << name;
    }
    // Into it again: there now, so no line says it was made.
    const auto again = capture({"photo.png", "--out", "runs/today/run1"});
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_EQ(again.out.find("created:"), std::string::npos) << again.out;
}

TEST_F(ScriptUse, MissingOutFolderGoesAgainWhenTheRunFailsBeforeACapture) {
    // One level exists beforehand and two, new and run, do not. A failed run has to take back both
    // of its own levels and stop at this one.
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
        // All cases share one output path. It is missing again for the next case only because the
        // failed run before it removed what it made.
        arguments.insert(arguments.end(), {"--out", "there/new/run"});
        const auto run = capture(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(work.path() / "there" / "new")) << c.name << ": nothing left behind";
        EXPECT_TRUE(fs::is_directory(work.path() / "there")) << c.name << ": what was there stays";
    }
}

TEST_F(ScriptUse, OutFolderThatIsALinkToNothingIsRefusedAndNotMade) {
    // The target is never created, so the link dangles. exists() follows links and reports such a
    // link as missing, which is why it has to be told apart from a folder that can simply be made.
    fs::create_symlink(work.path() / "elsewhere", work.path() / "link");
    const auto run = capture({"photo.png", "--out", "link"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_NE(run.err.find("qbv-capture: the output folder link is a symbolic link to nothing"), std::string::npos)
        << run.err;
    // Looks at the link's target, where a folder made through the link would appear.
    EXPECT_FALSE(fs::exists(work.path() / "elsewhere"));
}

TEST_F(ScriptUse, QuietPrintsNothingButErrors) {
    // The folder q is new here, so --quiet must hold back the "created:" line as well as the
    // closing one.
    const auto captured = capture({"photo.png", "--quiet", "--out", "q"});
    EXPECT_EQ(captured.exitCode, 0) << describe(captured);
    EXPECT_EQ(captured.out, "");
    EXPECT_EQ(captured.err, "");
    const auto failed = capture({"damaged.png", "-q", "--out", "q"});
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("qbv-capture: the PNG file damaged.png is damaged or truncated", 0), 0u) << failed.err;
}

TEST_F(ScriptUse, JsonSaysWhatWasCapturedWhereAndNothingElseIsOnStandardOutput) {
    const auto run = capture({"photo.png", "--mask", "mask.png", "--json", "--out", "new/j", "--region", "1,1,5,4"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const verify::JsonValue report = tooltest::parseRunReport(run.out);
    using tooltest::member;
    EXPECT_EQ(member(report, "ending").text, "captured");
    EXPECT_EQ(member(report, "image").text, "photo.png");
    EXPECT_EQ(member(report, "mask").text, "mask.png");
    // The report gives the resolved absolute path although --out was relative.
    EXPECT_EQ(member(report, "folder").text, fs::canonical(work.path() / "new/j").string());
    EXPECT_TRUE(member(report, "folder_created").boolean);
    // Width and height are those of the whole image, 6 x 5, not of the 4 x 3 region asked for.
    EXPECT_EQ(member(report, "width").text + "x" + member(report, "height").text, "6x5");
    std::string region;
    for (const auto& item : member(report, "region").items) region += item.text + ",";
    // The loop puts a comma after every item, hence the one at the end. The numbers are left, top,
    // right and bottom, with the last two exclusive: 5 - 1 = 4 columns and 4 - 1 = 3 rows.
    EXPECT_EQ(region, "1,1,5,4,");
    EXPECT_TRUE(member(report, "selection").boolean);
    EXPECT_TRUE(member(member(report, "module"), "ran").boolean);
    for (const char* phase : {"decode", "document", "host_and_module", "pictures", "verify", "swap", "total"}) {
        // Only the kind is checked, since the times differ from run to run.
        EXPECT_EQ(member(member(report, "milliseconds"), phase).kind, verify::JsonValue::Kind::number) << phase;
    }
}

TEST_F(ScriptUse, JsonObjectEndsABadCommandLineAndAnInterruptionToo) {
    using tooltest::member;
    // A region takes four numbers, so two make the command line itself wrong: exit 2, where a run
    // that fails later gives 1.
    const auto bad = capture({"photo.png", "--json", "--region", "1,2"});
    EXPECT_EQ(bad.exitCode, 2) << describe(bad);
    const verify::JsonValue badReport = tooltest::parseRunReport(bad.out);
    EXPECT_EQ(member(badReport, "ending").text, "bad-command-line");
    EXPECT_NE(bad.err.find("qbv-capture: " + member(badReport, "error").text), std::string::npos) << bad.err;
    // After --, --json is the image's name: no object.
    const auto operand = capture({"--", "--json"});
    // Exit 1 rather than 2 shows that the command line was accepted and the run failed on the
    // image.
    EXPECT_EQ(operand.exitCode, 1) << describe(operand);
    EXPECT_EQ(operand.out, "") << describe(operand);
    EXPECT_NE(operand.err.find("--json"), std::string::npos) << describe(operand);
    // The value of --mask: no object for the bad command line either.
    const auto value = capture({"photo.png", "--mask", "--json", "--bogus"});
    // --mask consumes --json, which leaves --bogus as the mistake that gives exit 2.
    EXPECT_EQ(value.exitCode, 2) << describe(value);
    EXPECT_EQ(value.out, "") << describe(value);
    const auto both = capture({"photo.png", "--json", "--quiet"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("give --json or --quiet, not both"), std::string::npos) << both.err;

    tooltest::StartedTool held({QBV_CAPTURE_PROGRAM, "--native", "photo.png", "--json", "--out", "held"}, work.path(),
                               {"QBV_CAPTURE_HOLD=verify"});
    // Waiting for the hold line puts the signal at a known point of the run; sent straight after
    // the start, it could arrive before the folder or the report existed.
    ASSERT_TRUE(held.waitFor("qbv-capture: held at verify", {}, std::chrono::seconds(60))) << held.errorsSoFar();
    held.signal(SIGTERM);
    const auto interrupted = held.finish();
    // 143 is 128 + 15, the shell's convention for a process ended by SIGTERM.
    EXPECT_EQ(interrupted.exitCode, 143) << describe(interrupted);
    const verify::JsonValue report = tooltest::parseRunReport(interrupted.out);
    EXPECT_EQ(member(report, "ending").text, "interrupted");
    EXPECT_EQ(member(report, "exit_code").text, "143");
    EXPECT_NE(member(report, "error").text.find("SIGTERM"), std::string::npos) << interrupted.out;
    EXPECT_FALSE(fs::exists(work.path() / "held")) << "made by the run, which captured nothing: removed";
}

// The last line says which selection was captured, or that none was; with
// --verbose, a line says what the selection files then hold.
TEST_F(ScriptUse, CaptureSaysItsSelectionOrThatThereIsNone) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;    // in the last line
        std::string verbose; // with --verbose; empty: no such line
        bool selection;
    } cases[] = {
        {"no mask",
         {"photo.png"},
         "(6 x 5, RGB 8-bit, no selection)",
         "selection:          none captured: the image has no selection (--mask FILE gives one), so selection.mask "
         "and selection.png are all white, every pixel taken\n",
         false},
        {"a mask left out",
         {"photo.png", "--mask", "mask.png", "--no-selection", "--no-pictures"},
         "(6 x 5, RGB 8-bit, no selection (--no-selection))",
         "selection:          none captured (--no-selection), so selection.mask is all white, every pixel taken\n",
         false},
        {"a mask", {"photo.png", "--mask", "mask.png"}, "(6 x 5, RGB 8-bit, selection from mask.png)", "", true},
        {"a region with a mask",
         {"photo.png", "--mask", "mask.png", "--region", "1,1,5,4"},
         "captured region 1,1,5,4 of photo.png (4 x 3, RGB 8-bit, selection from mask.png)",
         "",
         true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // A folder for each case, so that every first run has to create it and prints the
        // "created:" line counted below. The names contain spaces, which the tool must carry
        // through.
        const std::string out = std::string("sel ") + c.name;
        arguments.insert(arguments.end(), {"--out", out});
        const auto run = capture(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << describe(run);
        const std::string last = "photo.png " + c.said + " into " + fs::canonical(work.path() / out).string() + ": ";
        // A `said` that begins with "captured" is searched for as it stands, because a region
        // changes the start of the line. The others are wrapped: "no mask" becomes "captured
        // photo.png (6 x 5, RGB 8-bit, no selection) into", then the folder and a colon.
        EXPECT_NE(run.out.find(c.said.starts_with("captured") ? c.said : "captured " + last), std::string::npos)
            << c.name << "\n"
            << run.out;
        EXPECT_EQ(linesBesideSweeps(run.out), 2) << c.name << ": created, and the last line\n" << run.out;

        arguments.push_back("--verbose");
        const auto verbose = capture(arguments);
        ASSERT_EQ(verbose.exitCode, 0) << c.name << "\n" << describe(verbose);
        // The leading newline ties the match to the start of a line, so the word "selection"
        // inside the closing line does not count.
        if (c.verbose.empty()) {
            EXPECT_EQ(verbose.out.find("\nselection: "), std::string::npos) << c.name << "\n" << verbose.out;
        } else {
            EXPECT_NE(verbose.out.find("\n" + c.verbose), std::string::npos) << c.name << "\n" << verbose.out;
        }
        // Overwrites --verbose, the last argument, so the third run has --json in its place.
        arguments.back() = "--json";
        const auto json = capture(arguments);
        EXPECT_EQ(tooltest::member(tooltest::parseRunReport(json.out), "selection").boolean, c.selection) << c.name;
    }
}

} // namespace
