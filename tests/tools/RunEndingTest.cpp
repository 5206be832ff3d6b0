// Every ending of a capture run, in one piece and in strips, as the user
// sees it: the exit code, the words on the error stream, whether
// host-program.log is kept, and what is left in the output folder. The host
// program is the stand-in (FakeHostProgram.cpp), run natively and under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using capturetool::RunEnding;

// Runs the capture tool once for each row of a table and compares its exit code, error text, log
// and files with the row. The test walks the whole table once for each Way, the suite's parameter.
// For a row it makes the output folder and lets the row prepare it; capture() then sets the
// environment that steers the host program, picks the image and starts the tool. The row's texts
// pass through expected() first, since the folder and the way are not known when the table is
// written. Last, the endings walked are held against the tool's own catalogue.
enum class Way { native, wine };

// The suffix of each test's name, which GoogleTest allows to hold only letters, digits and
// underscores.
std::string wayName(const testing::TestParamInfo<Way>& info) {
    return info.param == Way::native ? "Native" : "Wine";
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

// One row of the table. The rows fill the fields by position, so a field added or moved here has
// to be added or moved in every row.
struct EndingCase {
    const char* name;
    // Also steers the test: cannotCapture picks the cut image, and picturesFailed and
    // contractBroken decide whether the folder should verify.
    RunEnding ending;
    // Has to agree with the ending, since it picks the large image, the one that needs strips.
    bool inStrips;
    const char* hostWay; // QBV_FAKE_HOST
    // With "refuse", 0 ends the run in strip 1 and 1 ends it in strip 2, with strip 0001 complete.
    int after;           // QBV_FAKE_HOST_AFTER: strips captured first
    std::vector<std::string> options;
    // Called without a test for an empty function, which would throw, so a row with nothing to
    // prepare gives noPreparation.
    std::function<void(const fs::path&)> prepare; // of the output folder, before the run
    // A folder that appears during the run gets past the checks made before it. A
    // native-result.json folder made beforehand is refused with exit 1; left by the host program,
    // it lets the run go on to the record of the whole, which then fails with exit 5.
    const char* block;                            // QBV_FAKE_HOST_BLOCK: a folder the host program leaves in OUT
    // 0 captured, 1 refused or an unreadable image, 3 the host program failed, 4 a host contract
    // broken, 5 the tool's own work after the capture failed, 6 the folder is not consistent.
    int exitCode;
    // True in just the rows that exit with 3, where the host program itself failed and its log is
    // what the user has to go on.
    bool logKept;
    // On the error stream, each in order; OUT for the output folder, and
    // {native text|Wine text} for a part that differs between the two ways.
    std::vector<std::string> says;
    std::vector<const char*> leftFiles; // in OUT afterwards
    // A folder by the name counts as there too. So the row whose record fails cannot list
    // native-result.json here: the folder that blocks the record bears that name.
    std::vector<const char*> goneFiles; // not in OUT afterwards
};

void noPreparation(const fs::path&) {}

// Puts a folder where the tool wants to write a file, so that opening the file fails with "Is a
// directory". The lambda keeps the pointer and not the text, which is enough for the string
// literals given here.
std::function<void(const fs::path&)> folderNamed(const char* name) {
    return [name](const fs::path& out) { fs::create_directories(out / name); };
}

// clang-format off
const EndingCase endingCases[] = {
    {"captured in one piece", RunEnding::captured, false, "succeed", 0, {}, noPreparation, "", 0, false,
     {}, {"native-result.json", "source.rgba", "selection.mask", "source.png"}, {"host-program.log"}},
    {"captured in strips", RunEnding::captured, true, "succeed", 0, {"--no-pictures"}, noPreparation, "", 0, false,
     {}, {"native-result.json", "strips/0001/native-result.json", "strips/0002/native-result.json"}, {}},
    {"refused in one piece", RunEnding::refused, false, "refuse", 0, {}, noPreparation, "", 1, false,
     {"qbv-capture: the module failed: Selection port unavailable (result -30904)\n"}, {},
     {"native-result.json", "host-program.log"}},
    {"refused in strip 1", RunEnding::refusedInStrip, true, "refuse", 0, {}, noPreparation, "", 1, false,
     {"qbv-capture: strip 1 of 2 (rows 0 to 4094, OUT/strips/0001): the module failed: Selection port unavailable "
      "(result -30904)\n",
      "\nqbv-capture: no strip was completed; no record of the whole was written\n"},
     {}, {"strips", "native-result.json"}},
    {"refused in strip 2", RunEnding::refusedInStrip, true, "refuse", 1, {}, noPreparation, "", 1, false,
     {"qbv-capture: strip 2 of 2 (rows 4095 to 4095, OUT/strips/0002): the module failed: Selection port "
      "unavailable (result -30904)\n",
      "\nqbv-capture: strip 0001 is complete in OUT/strips; no record of the whole was written\n"},
     {"strips/0001/native-result.json"}, {"strips/0002", "native-result.json"}},
    {"an image cut short", RunEnding::cannotCapture, false, "succeed", 0, {}, noPreparation, "", 1, false,
     {"qbv-capture: the PNG file "}, {}, {"native-result.json", "host-program.log"}},
    {"the host program never starts", RunEnding::hostNotStarted, false, "silent", 0, {}, noPreparation, "", 3, true,
     {"qbv-capture: the host program did not start{| under Wine} (exit 1 after ", "; run 3 times, since",
      "\n  log: OUT/host-program.log\n",
      "\nqbv-capture: only host-program.log was written into OUT: it holds no capture\n"},
     {"host-program.log"}, {"native-result.json"}},
    {"the host program stops before the call", RunEnding::hostStoppedBeforeCall, false, "own-error", 0, {},
     noPreparation, "", 3, true,
     {"qbv-capture: the host program stopped before it called the module (exit 2 after ",
      "    qbv-host: cannot read the document file\n",
      "\nqbv-capture: only host-program.log was written into OUT: it holds no capture\n"},
     {"host-program.log"}, {"native-result.json"}},
    {"the host program crashes in the call", RunEnding::hostCrashed, false, "crash", 0, {}, noPreparation, "", 3, true,
     {"qbv-capture: the host program crashed: it had called the module's PluginMain and printed no report "
      "({ended by signal 6 (Aborted)|exit }", "\n  log: OUT/host-program.log\n",
      "\nqbv-capture: OUT may hold part of a capture (qbv-verify OUT tells)\n"},
     {"host-program.log"}, {"native-result.json"}},
    {"the host program crashes after strip 1 of 2", RunEnding::hostEndedInStrips, true, "crash", 1, {},
     noPreparation, "", 3, true,
     {"qbv-capture: the host program crashed in strip 2, after strip 1 of 2 ({ended by signal 6 (Aborted) "
      "after |exit }",
      "\n  log: OUT/host-program.log\n",
      "\nqbv-capture: strip 0001 is complete in OUT/strips, strip 0002 may hold part of one (qbv-verify "
      "OUT/strips/0002 tells); no record of the whole was written\n"},
     {"host-program.log", "strips/0001/native-result.json"}, {"native-result.json"}},
    {"the host program stops after strip 1 of 2", RunEnding::hostEndedInStrips, true, "stop", 1, {}, noPreparation, "",
     3, true,
     {"qbv-capture: the host program stopped after strip 1 of 2 (exit 3 after ",
      "and reported no more strips\n", "\n  log: OUT/host-program.log\n"},
     {"host-program.log", "strips/0001/native-result.json"}, {"native-result.json"}},
    {"a host contract broken in one piece", RunEnding::contractBroken, false, "contract", 0, {}, noPreparation, "", 4,
     false,
     {"qbv-capture: host contract broken: the stand-in's broken contract: a suite was acquired and not released\n",
      "\nqbv-capture: OUT holds the module's files, but the module broke a host contract while it wrote them: do "
      "not use them as a capture\n"},
     {"native-result.json"}, {"host-program.log"}},
    {"a host contract broken in strip 2", RunEnding::contractBrokenInStrip, true, "contract", 1, {}, noPreparation, "", 4,
     false,
     {"qbv-capture: host contract broken: the stand-in's broken contract",
      "\nqbv-capture: strip 2 of 2 (rows 4095 to 4095, OUT/strips/0002): the module broke the host contract above",
      "\nqbv-capture: strip 0001 is complete in OUT/strips; no record of the whole was written\n"},
     {"strips/0001/native-result.json"}, {"native-result.json"}},
    {"the join fails", RunEnding::joinFailed, true, "succeed", 0, {"--no-pictures"}, folderNamed("source.rgba"), "",
     5, false,
     {"qbv-capture: cannot join the strips' source.rgba: cannot open OUT/source.rgba: Is a directory\n",
      "qbv-capture: strips 0001 to 0002 are complete in OUT/strips, the whole's source.rgba and selection.mask in "
      "OUT may be in part; no record of the whole was written\n"},
     {"strips/0002/native-result.json"}, {"native-result.json"}},
    // Each strip's source.rgba a byte short: the join and the pictures made beside it from the
    // same files both fail, and the join's failure, the first, is the one said.
    {"the join and the pictures fail", RunEnding::joinFailed, true, "short", 0, {}, noPreparation, "", 5, false,
     {"qbv-capture: cannot join the strips' source.rgba: OUT/strips/0001/source.rgba holds 67108859 bytes"}, {},
     {"native-result.json"}},
    {"the pictures fail in one piece", RunEnding::picturesFailed, false, "succeed", 0, {}, noPreparation,
     "selection.png", 5, false,
     {"OUT/selection.png", "\nqbv-capture: the capture in OUT is complete, without its pictures\n"},
     {"native-result.json"}, {}},
    {"the pictures fail in strips", RunEnding::picturesFailed, true, "succeed", 0, {}, noPreparation, "source.png",
     5, false,
     {"OUT/source.png", "\nqbv-capture: strips 0001 to 0002 are complete in OUT/strips, and the whole's source.rgba "
      "and selection.mask are joined in OUT; no record of the whole was written\n"},
     {"source.rgba"}, {"native-result.json"}},
    {"the record of the whole fails", RunEnding::recordFailed, true, "succeed", 0, {"--no-pictures"}, noPreparation,
     "native-result.json", 5, false,
     {"qbv-capture: cannot write the record of the whole: cannot open OUT/native-result.json: Is a directory\n",
      "qbv-capture: strips 0001 to 0002 are complete in OUT/strips, and the whole's source.rgba and selection.mask "
      "are joined in OUT; no record of the whole was written\n"},
     {"source.rgba", "selection.mask"}, {}},
    {"the manifest fails", RunEnding::manifestFailed, false, "succeed", 0, {"--no-pictures"}, noPreparation,
     "capture-manifest.json", 5, false,
     {"capture-manifest.json", "\nqbv-capture: the capture in OUT is complete, without its manifest\n"},
     {"native-result.json"}, {}},
    {"the folder is not consistent", RunEnding::notConsistent, false, "short", 0, {"--no-pictures"}, noPreparation, "",
     6, false,
     {"qbv-capture: the folder OUT is not one consistent capture: the problems are above\n"}, {}, {}},
};
// clang-format on

// `text` with OUT made the folder, and of each {native text|Wine text} the way's own.
std::string expected(std::string text, const fs::path& out, Way way) {
    // The search starts again at the beginning after each replacement, so the folder's path must
    // not hold "OUT" itself.
    for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out.string());
    // Each opening brace needs its bar and its closing brace after it. The replacement takes the
    // braces away, so the loop ends when no pair is left.
    for (std::size_t at; (at = text.find('{')) != std::string::npos;) {
        const std::size_t bar = text.find('|', at);
        const std::size_t end = text.find('}', at);
        // In "start{| under Wine}" the brace is at 5, the bar at 6 and the end at 18: the native
        // text has 18's bar less brace less one, 0 characters, the Wine text the 11 of " under
        // Wine", and 14 characters are replaced.
        const std::string native = text.substr(at + 1, bar - at - 1);
        const std::string wine = text.substr(bar + 1, end - bar - 1);
        text.replace(at, end - at + 1, way == Way::native ? native : wine);
    }
    return text;
}

// GoogleTest builds a new fixture for each parameter, so each way has a work folder of its own and
// the rows' names can serve as folder names in both.
class RunEndings : public testing::TestWithParam<Way> {
protected:
    // A skip in SetUp keeps the test's body from running, so without the Windows program the Wine
    // way is reported as skipped and not as failed.
    void SetUp() override {
        if (GetParam() == Way::wine && !fs::exists(QBV_FAKE_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_FAKE_HOST_PROGRAM << " is not built; the Wine way is not tried";
        }
    }
    // The variables belong to the whole test program and would outlast this test. This runs after
    // failed checks as well.
    void TearDown() override {
        unsetenv("QBV_FAKE_HOST");
        unsetenv("QBV_FAKE_HOST_AFTER");
        unsetenv("QBV_FAKE_HOST_BLOCK");
    }

    // Runs the tool on one row, with `out` as its output folder, which the caller has made and
    // prepared.
    tooltest::ToolRun capture(const EndingCase& c, const fs::path& out) {
        // The last argument, 1, lets a value replace the one already set. The rows run one after
        // the other in one process, so without it each row would get the first row's settings.
        setenv("QBV_FAKE_HOST", c.hostWay, 1);
        setenv("QBV_FAKE_HOST_AFTER", std::to_string(c.after).c_str(), 1);
        setenv("QBV_FAKE_HOST_BLOCK", c.block, 1);
        const Images& images = Images::get();
        // The ending is asked first: the cut image's row is not in strips and would otherwise get
        // the small, whole image.
        const fs::path image = c.ending == RunEnding::cannotCapture ? images.cut()
                               : c.inStrips                         ? images.large()
                                                                    : images.small();
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, image.string(), "--out", out.string()};
        // Both ways name a host program; only the native way adds --native, and its program is
        // another build.
        if (GetParam() == Way::native) {
            argv.insert(argv.end(), {"--native", "--host-program", QBV_NATIVE_FAKE_HOST_PROGRAM});
        } else {
            argv.insert(argv.end(), {"--host-program", QBV_FAKE_HOST_PROGRAM});
        }
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        return tooltest::runTool(argv, work.path());
    }

    TempDirectory work;
};

TEST_P(RunEndings, EachEndingHasItsExitCodeItsWordsItsLogAndWhatIsLeft) {
    // A set, since several rows may share an ending, as the two joinFailed rows do.
    std::set<RunEnding> walked;
    for (const EndingCase& c : endingCases) {
        // Names the row in each failure below. The checks are EXPECT ones, so a row that fails
        // does not keep the later rows from running.
        SCOPED_TRACE(c.name);
        walked.insert(c.ending);
        const fs::path out = work.path() / c.name;
        fs::create_directories(out);
        // After the folder is made and before the tool starts, so that the tool meets what the row
        // puts there.
        c.prepare(out);
        const auto run = capture(c, out);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        std::size_t after = 0;
        for (const auto& text : c.says) {
            const std::string said = expected(text, out, GetParam());
            // The search starts where the text before was found, not where it ended, so two
            // neighbours may share a newline: "(result -30904)\n" may be followed by
            // "\nqbv-capture: no strip was completed".
            const std::size_t at = run.err.find(said, after);
            EXPECT_NE(at, std::string::npos) << "no " << said << " after byte " << after << "\n" << describe(run);
            // A text that is missing leaves the place as it was, so the texts after it are still
            // looked for.
            after = at == std::string::npos ? after : at;
        }
        EXPECT_EQ(fs::exists(out / "host-program.log"), c.logKept) << describe(run);
        for (const char* file : c.leftFiles) EXPECT_TRUE(fs::exists(out / file)) << file << "\n" << describe(run);
        for (const char* file : c.goneFiles) EXPECT_FALSE(fs::exists(out / file)) << file << "\n" << describe(run);
        // Only the module's own record verifies: a capture that succeeded, or in
        // one piece one whose pictures failed or whose contract broke after
        // the module wrote it. No internal text reaches the user.
        const bool moduleRecord =
            c.exitCode == 0 ||
            (!c.inStrips && (c.ending == RunEnding::picturesFailed || c.ending == RunEnding::contractBroken));
        // Checked in both directions. Failed pictures leave a folder that verifies in one piece
        // but not in strips, where the whole has no record yet; a folder in the manifest's place
        // keeps even a complete capture from verifying.
        EXPECT_EQ(verify::verifyCaptureFolder(out).consistent, moduleRecord) << describe(run);
        EXPECT_EQ(run.err.find("std::"), std::string::npos) << describe(run);
        // The rows that succeed list no texts, so this is where their error stream is held to be
        // empty.
        if (c.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("\nverify:             consistent"), std::string::npos) << describe(run);
        }
    }
    // Every entry of the catalogue but two is walked here: an interruption
    // (InterruptionTest.cpp); and the tool's own work failing, which the
    // folder and room checks before the run (OutputFolderTest.cpp,
    // ScratchFolderTest.cpp) leave to a change between those checks and the
    // writes, which no test reaches without a race.
    for (const auto& entry : capturetool::runEndings()) {
        // An ending added to the catalogue fails here until it has a row above or is named as an
        // exception.
        if (entry.ending != RunEnding::interrupted && entry.ending != RunEnding::toolFailed) {
            EXPECT_EQ(walked.count(entry.ending), 1u) << "no case for " << entry.name;
        }
    }
}

// The tests are then named Through/RunEndings, with Native or Wine at the end.
INSTANTIATE_TEST_SUITE_P(Through, RunEndings, testing::Values(Way::native, Way::wine), wayName);

} // namespace
