// Every ending of a capture run, in one piece and in strips, as the user
// sees it: the exit code, the words on the error stream, whether
// host-program.log is kept, and that the earlier capture in the output
// folder, and the files around it, are as they were unless the run captured. The host
// program is the stand-in (FakeHostProgram.cpp), run natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/JsonReport.h"
#include "tests/tools/ToolRun.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using capturetool::RunEnding;

enum class Runner { native, wine };

std::string runnerName(const testing::TestParamInfo<Runner>& info) {
    return info.param == Runner::native ? "Native" : "Wine";
}

// Added to the failure messages, so that a failed check shows both streams of the run and not just
// the value that differed.
std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// The images, made once: a small one for a run in one piece, one just over
// the limit (4097 x 4096, two strips, the second of one row) for a run in strips.
class Images {
public:
    // The function's static object is built at the first call, which writes all three files; later
    // calls, from either way, get the same files until the test program ends.
    static const Images& get() {
        static const Images images;
        return images;
    }
    fs::path small() const { return folder_.path() / "small.png"; }
    fs::path large() const { return folder_.path() / "large.png"; }
    fs::path cut() const { return folder_.path() / "cut.png"; }

private:
    // The order matters: cut() is made from the bytes of small(), which must be on disk by then.
    // The three paths can be asked for here because folder_ is initialised before this body runs.
    Images() {
        imaging::writePng(small(), 6, 4, imaging::PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
        // 4097 x 4096 is 16,781,312 pixels, 4,096 more than the 16,777,216 of one capture. 4,095
        // full rows make 16,777,215 pixels, one short of the limit, so the last row falls to a
        // second strip.
        imaging::writeFastPng(large(), 4097, 4096, imaging::FastPngColour::rgb,
                              std::vector<std::uint8_t>(std::size_t{3} * 4097 * 4096, 90));
        // Half of the file still begins with the PNG signature, so it is taken for a PNG and fails
        // only when its contents are read.
        const auto bytes = tooltest::readBytes(small());
        tooltest::writeBytes(cut(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    TempDirectory folder_;
};

struct EndingCase {
    const char* name;
    RunEnding ending;
    bool inStrips;
    const char* hostWay; // QBV_FAKE_HOST
    int after;           // QBV_FAKE_HOST_AFTER: strips captured first
    std::vector<std::string> options;
    const char* block; // QBV_FAKE_HOST_BLOCK: a folder the host program leaves where it captured
    int exitCode;
    bool logKept;
    // On the error stream, each in order; OUT for the output folder, and
    // {native text|Wine text} for a part that differs between the two ways.
    std::vector<std::string> says;
    bool earlier = true;     // OUT holds an earlier capture before the run
    bool nativeOnly = false; // a case of the native host program alone
};

// The last line of a run that failed, into OUT with or without an earlier capture.
const std::string asItWas = "\nqbv-capture: the earlier capture in OUT is as it was\n";
const std::string logAdded = "\nqbv-capture: only host-program.log was written into OUT: the earlier capture there "
                             "is as it was\n";

// clang-format off
const EndingCase endingCases[] = {
    {"captured in one piece", RunEnding::captured, false, "succeed", 0, {}, "", 0, false, {}},
    {"captured in strips", RunEnding::captured, true, "succeed", 0, {"--no-pictures"}, "", 0, false, {}},
    {"captured into an empty folder", RunEnding::captured, false, "succeed", 0, {}, "", 0, false, {}, false},
    {"refused in one piece", RunEnding::refused, false, "refuse", 0, {}, "", 1, false,
     {"qbv-capture: IMAGE: the module failed: Selection port unavailable (result -30904)\n", asItWas}},
    {"refused into an empty folder", RunEnding::refused, false, "refuse", 0, {}, "", 1, false,
     {"qbv-capture: IMAGE: the module failed: Selection port unavailable (result -30904)\n"}, false},
    {"a region outside the image, judged before the module runs", RunEnding::refused, false, "succeed", 0,
     {"--region", "0,0,7,4"}, "", 1, false,
     {"qbv-capture: IMAGE: the module would refuse this: Capture region invalid or too large (result -30904): the region "
      "does not lie inside the 6 x 4 image, so it was not run\n", asItWas}},
    {"refused in strip 1", RunEnding::refusedInStrip, true, "refuse", 0, {}, "", 1, false,
     {"qbv-capture: IMAGE: strip 1 of 2 (rows 0 to 4094): the module failed: Selection port unavailable (result -30904)\n",
      asItWas}},
    {"refused in strip 2", RunEnding::refusedInStrip, true, "refuse", 1, {}, "", 1, false,
     {"qbv-capture: IMAGE: strip 2 of 2 (rows 4095 to 4095): the module failed: Selection port unavailable (result "
      "-30904)\n", asItWas}},
    {"an image cut short", RunEnding::cannotCapture, false, "succeed", 0, {}, "", 1, false,
     {"qbv-capture: the PNG file ", asItWas}},
    {"the host program never starts", RunEnding::hostNotStarted, false, "silent", 0, {}, "", 3, true,
     {"qbv-capture: IMAGE: the host program did not start{| under Wine} (exit 1 after ", "; run 3 times, since",
      "\n  log: OUT/host-program.log\n", logAdded}},
    {"a native host program that cannot run", RunEnding::hostNotRunnable, false, "succeed", 0,
     {"--host-program", "/nowhere/qbv-host"}, "", 3, false,
     {"qbv-capture: IMAGE: the host program /nowhere/qbv-host cannot be run: No such file or directory: give an "
      "executable file with --host-program\n", asItWas}, true, true},
    {"the host program stops before the call", RunEnding::hostStoppedBeforeCall, false, "own-error", 0, {}, "", 3,
     true,
     {"qbv-capture: IMAGE: the host program stopped before it called the module (exit 2 after ",
      "    qbv-host: cannot read the document file\n", logAdded}},
    {"the host program crashes in the call", RunEnding::hostCrashed, false, "crash", 0, {}, "", 3, true,
     {"qbv-capture: IMAGE: the host program crashed: it had called the module's PluginMain and printed no report "
      "({ended by signal 6 (Aborted)|exit }", "\n  log: OUT/host-program.log\n",
      "\n  what to try: nothing the module wrote was kept: run the capture again, and keep the log if it crashes "
      "again\n", logAdded}},
    {"the host program crashes after strip 1 of 2", RunEnding::hostEndedInStrips, true, "crash", 1, {}, "", 3, true,
     {"qbv-capture: IMAGE: the host program crashed in strip 2, after strip 1 of 2 ({ended by signal 6 (Aborted) "
      "after |exit }",
      "\n  log: OUT/host-program.log\n",
      "\n  what to try: none of the strips was kept: run the capture again, and keep the log if it ends the same "
      "way again\n", logAdded}},
    {"the host program stops after strip 1 of 2", RunEnding::hostEndedInStrips, true, "stop", 1, {}, "", 3, true,
     {"qbv-capture: IMAGE: the host program stopped after strip 1 of 2 (exit 3 after ",
      "and reported no more strips\n", "\n  log: OUT/host-program.log\n", logAdded}},
    {"a host contract broken in one piece", RunEnding::contractBroken, false, "contract", 0, {}, "", 4, false,
     {"qbv-capture: host contract broken: the stand-in's broken contract: a suite was acquired and not released\n",
      "\nqbv-capture: IMAGE: the module broke the host contract above, so its files did not replace anything\n", asItWas}},
    {"a host contract broken in strip 2", RunEnding::contractBrokenInStrip, true, "contract", 1, {}, "", 4, false,
     {"qbv-capture: host contract broken: the stand-in's broken contract",
      "\nqbv-capture: IMAGE: strip 2 of 2 (rows 4095 to 4095): the module broke the host contract above", asItWas}},
    {"the join fails", RunEnding::joinFailed, true, "succeed", 0, {"--no-pictures"}, "source.rgba", 5, false,
     {"qbv-capture: cannot join the strips' source.rgba: cannot open ", "/source.rgba: File exists\n", asItWas}},
    // Each strip's source.rgba a byte short: the join and the pictures made beside it from the
    // same files both fail, and the join's failure, the first, is the one said.
    {"the join and the pictures fail", RunEnding::joinFailed, true, "short", 0, {}, "", 5, false,
     {"qbv-capture: cannot join the strips' source.rgba: ", "/strips/0001/source.rgba holds 67108859 bytes",
      asItWas}},
    {"the pictures fail in one piece", RunEnding::picturesFailed, false, "succeed", 0, {}, "selection.png", 5, false,
     {"/selection.png", asItWas}},
    {"the pictures fail in strips", RunEnding::picturesFailed, true, "succeed", 0, {}, "source.png", 5, false,
     {"/source.png", asItWas}},
    {"the record of the whole fails", RunEnding::recordFailed, true, "succeed", 0, {"--no-pictures"},
     "native-result.json", 5, false,
     {"qbv-capture: cannot write the record of the whole: cannot open ", "/native-result.json: File exists\n",
      asItWas}},
    {"the manifest fails", RunEnding::manifestFailed, false, "succeed", 0, {"--no-pictures"},
     "capture-manifest.json", 5, false,
     {"capture-manifest.json", asItWas}},
    {"the capture built is not consistent", RunEnding::notConsistent, false, "short", 0, {"--no-pictures"}, "", 6,
     false,
     {"is not one consistent capture (the problems are above), so it did not replace anything\n", asItWas}},
};
// clang-format on

// The image a case captures.
fs::path imageOf(const EndingCase& c) {
    const Images& images = Images::get();
    return c.ending == RunEnding::cannotCapture ? images.cut() : c.inStrips ? images.large() : images.small();
}

// `text` with OUT made the folder and IMAGE the image, and of each {native text|Wine text} the runner's own.
std::string expected(std::string text, const fs::path& out, const fs::path& image, Runner runner) {
    for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out.string());
    for (std::size_t at; (at = text.find("IMAGE")) != std::string::npos;) text.replace(at, 5, image.string());
    for (std::size_t at; (at = text.find('{')) != std::string::npos;) {
        const std::size_t bar = text.find('|', at);
        const std::size_t end = text.find('}', at);
        const std::string native = text.substr(at + 1, bar - at - 1);
        const std::string wine = text.substr(bar + 1, end - bar - 1);
        text.replace(at, end - at + 1, runner == Runner::native ? native : wine);
    }
    return text;
}

// Every file and folder below `folder` with its bytes ("/" for a folder), but
// `leaving` out; the build folders a run makes are not left out.
std::map<std::string, std::string> contents(const fs::path& folder, const std::string& leaving = {}) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (name == leaving) continue;
        if (entry.is_directory()) {
            found[name] = "/";
        } else {
            const auto bytes = tooltest::readBytes(entry.path());
            found[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return found;
}

class RunEndings : public testing::TestWithParam<Runner> {
protected:
    void SetUp() override {
        if (GetParam() == Runner::wine && !fs::exists(QBV_FAKE_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_FAKE_HOST_PROGRAM << " is not built; the run under Wine is not tried";
        }
    }
    void TearDown() override {
        unsetenv("QBV_FAKE_HOST");
        unsetenv("QBV_FAKE_HOST_AFTER");
        unsetenv("QBV_FAKE_HOST_BLOCK");
    }

    tooltest::ToolRun capture(const EndingCase& c, const fs::path& out) {
        setenv("QBV_FAKE_HOST", c.hostWay, 1);
        setenv("QBV_FAKE_HOST_AFTER", std::to_string(c.after).c_str(), 1);
        setenv("QBV_FAKE_HOST_BLOCK", c.block, 1);
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, imageOf(c).string(), "--out", out.string()};
        if (GetParam() == Runner::native) argv.push_back("--native");
        // A case that names its own host program gives it alone: an option given twice is refused.
        if (std::find(c.options.begin(), c.options.end(), "--host-program") == c.options.end()) {
            argv.insert(argv.end(), {"--host-program", GetParam() == Runner::native ? QBV_NATIVE_FAKE_HOST_PROGRAM
                                                                                    : QBV_FAKE_HOST_PROGRAM});
        }
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        return tooltest::runTool(argv, work.path());
    }

    // A consistent capture of the small image, made once, for each case's OUT to start with.
    const fs::path& earlierCapture() {
        const fs::path folder = work.path() / "earlier";
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            const EndingCase made{"earlier", RunEnding::captured, false, "succeed", 0, {}, "", 0, false, {}};
            const auto run = capture(made, folder);
            EXPECT_EQ(run.exitCode, 0) << describe(run);
        }
        earlier_ = folder;
        return earlier_;
    }

    TempDirectory work;
    fs::path earlier_;
};

TEST_P(RunEndings, EachEndingHasItsExitCodeItsWordsItsLogAndLeavesTheEarlierCaptureAsItWas) {
    std::set<RunEnding> walked;
    const fs::path& earlier = earlierCapture();
    ASSERT_TRUE(verify::verifyCaptureFolder(earlier).consistent);
    for (const EndingCase& c : endingCases) {
        if (c.nativeOnly && GetParam() != Runner::native) continue;
        SCOPED_TRACE(c.name);
        walked.insert(c.ending);
        const fs::path around = work.path() / c.name;
        const fs::path out = around / "out";
        fs::create_directories(out);
        if (c.earlier) fs::copy(earlier, out, fs::copy_options::recursive);
        tooltest::writeBytes(around / "beside.txt", {'m', 'i', 'n', 'e'});
        const auto before = contents(around);
        const auto run = capture(c, out);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        std::size_t after = 0;
        for (const auto& text : c.says) {
            const std::string said = expected(text, out, imageOf(c), GetParam());
            const std::size_t at = run.err.find(said, after);
            EXPECT_NE(at, std::string::npos) << "no " << said << " after byte " << after << "\n" << describe(run);
            after = at == std::string::npos ? after : at;
        }
        EXPECT_EQ(fs::exists(out / "host-program.log"), c.logKept) << describe(run);
        EXPECT_EQ(run.err.find("std::"), std::string::npos) << describe(run);
        if (!c.earlier) {
            EXPECT_EQ(run.err.find(" is as it was"), std::string::npos) << describe(run);
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("captured " + imageOf(c).string() + " ("), std::string::npos) << describe(run);
            EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent) << describe(run);
            // Exactly the new capture: nothing of the earlier one is left beside it.
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
            const std::set<std::string> expectedNames =
                c.inStrips ? std::set<std::string>{"capture-manifest.json", "native-result.json", "selection.mask",
                                                   "source.rgba", "strips"}
                           : std::set<std::string>{"capture-manifest.json", "native-result.json", "selection.mask",
                                                   "selection.png",         "source.png",         "source.rgba"};
            EXPECT_EQ(names, expectedNames);
            EXPECT_EQ(contents(around, "out").count("beside.txt"), 1u);
        } else {
            // Byte for byte as it was, the files around it too; the log is all that is added.
            EXPECT_EQ(contents(around, "out/host-program.log"), before) << describe(run);
        }
    }
    // Every entry of the catalogue is walked here but those that end no run
    // (the command line, --help, --version: CaptureToolTest.cpp), an
    // interruption (InterruptionTest.cpp), the folder replaced during the run
    // (CaptureToolTest.cpp), a swap that fails (BuildFolderTest.cpp), and the
    // tool's own work failing, which the checks before the run leave to a
    // change between those checks and the writes.
    for (const auto& entry : capturetool::runEndings()) {
        const std::set<RunEnding> elsewhere{
            RunEnding::helpShown,      RunEnding::versionShown, RunEnding::badCommandLine, RunEnding::interrupted,
            RunEnding::outputReplaced, RunEnding::swapFailed,   RunEnding::toolFailed};
        if (elsewhere.count(entry.ending) == 0 &&
            (GetParam() == Runner::native || entry.ending != RunEnding::hostNotRunnable)) {
            EXPECT_EQ(walked.count(entry.ending), 1u) << "no case for " << entry.name;
        }
    }
}

// The same endings with --json: one object on standard output, which says
// the ending and its exit code, and the error stream's lines as without it.
TEST_P(RunEndings, EachEndingWithJsonGivesOneObjectThatNamesIt) {
    const fs::path& earlier = earlierCapture();
    for (const EndingCase& c : endingCases) {
        if (c.nativeOnly && GetParam() != Runner::native) continue;
        SCOPED_TRACE(c.name);
        const fs::path out = work.path() / ("json " + std::string(c.name));
        fs::create_directories(out);
        if (c.earlier) fs::copy(earlier, out, fs::copy_options::recursive);
        EndingCase withJson = c;
        withJson.options.push_back("--json");
        const auto run = capture(withJson, out);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        const verify::JsonValue report = tooltest::parseRunReport(run.out);
        using tooltest::member;
        EXPECT_EQ(member(report, "ending").text, capturetool::endingEntry(c.ending).id) << run.out;
        EXPECT_EQ(member(report, "exit_code").text, std::to_string(c.exitCode)) << run.out;
        EXPECT_EQ(member(report, "captured").boolean, c.exitCode == 0) << run.out;
        EXPECT_EQ(member(report, "image").text, imageOf(c).string()) << run.out;
        EXPECT_EQ(member(report, "folder").text, out.string()) << run.out;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(member(report, "error").kind, verify::JsonValue::Kind::null) << run.out;
            EXPECT_TRUE(member(member(report, "verdict"), "consistent").boolean) << run.out;
            EXPECT_EQ(member(report, "strips").text, c.inStrips ? "2" : "0") << run.out;
            EXPECT_EQ(member(member(report, "module"), "result").text, "0") << run.out;
        } else {
            // The error is the first line on the error stream, which still says it, and names
            // the capture it concerns: its image or its output folder.
            const std::string error = member(report, "error").text;
            EXPECT_FALSE(error.empty()) << run.out;
            const std::string first = error.substr(0, error.find('\n'));
            EXPECT_TRUE(first.find(imageOf(c).string()) != std::string::npos ||
                        first.find(out.string()) != std::string::npos)
                << "names neither the image nor the folder: " << first;
            EXPECT_NE(run.err.find("qbv-capture: " + error.substr(0, error.find('\n'))), std::string::npos)
                << describe(run);
            EXPECT_NE(run.err.find(expected(c.says.front(), out, imageOf(c), GetParam())), std::string::npos)
                << describe(run);
        }
        if (c.ending == RunEnding::refused || c.ending == RunEnding::refusedInStrip) {
            const verify::JsonValue& module = member(report, "module");
            EXPECT_EQ(member(module, "result").text, "-30904") << run.out;
            EXPECT_FALSE(member(module, "message").text.empty()) << run.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Through, RunEndings, testing::Values(Runner::native, Runner::wine), runnerName);

} // namespace
