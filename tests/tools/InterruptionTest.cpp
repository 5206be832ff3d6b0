// SIGINT, SIGTERM and SIGHUP at each phase of a capture, and SIGKILL while
// the host program runs: the host program does not run on, nothing of the
// run is left in the scratch area, the line says what is left in the output
// folder, and the exit code is 128 + the signal. Each phase is reached
// without racing it: the tool holds at a phase when QBV_CAPTURE_HOLD names it,
// and the stand-in host program (FakeHostProgram.cpp) waits in its call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// A file of /proc as far as it can be read: a process that ends while it is
// read makes read() fail (ESRCH), which a stream would throw for; what was
// read until then, or nothing, is the answer here.
std::string readText(const fs::path& path) {
    const toolcommon::UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (file.get() < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The processes whose command line names the stand-in and whose environment
// holds `tag`: the stand-in of this test, natively or as Wine runs it.
std::vector<std::string> standInsTagged(const std::string& tag) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = readText(entry.path() / "environ");
        const std::string command = readText(entry.path() / "cmdline");
        if (environment.find("QBV_FAKE_HOST_TAG=" + tag) != std::string::npos &&
            command.find("qbv-fake-host") != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

// The folder of the document file that the running stand-in of `tag` was
// given, as this machine names it: the tool's scratch folder.
fs::path scratchOfStandIn(const std::string& tag) {
    for (const auto& pid : standInsTagged(tag)) {
        std::string command = readText(fs::path("/proc") / pid / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        const std::size_t end = command.find("/document.qbvdoc");
        if (end == std::string::npos) continue;
        std::size_t begin = command.rfind(' ', end);
        begin = begin == std::string::npos ? 0 : begin + 1;
        if (command.compare(begin, 2, "Z:") == 0) begin += 2;
        return command.substr(begin, end - begin);
    }
    return {};
}

// Waits until no stand-in of `tag` runs; false when one still runs after `limit`.
bool standInsGone(const std::string& tag, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!standInsTagged(tag).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool wineBuilt() {
    return fs::exists(QBV_FAKE_HOST_PROGRAM);
}

class Interruption : public testing::Test {
protected:
    static void SetUpTestSuite() {
        images_ = new TempDirectory;
        imaging::writePng(small(), 6, 4, imaging::PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
        imaging::writeFastPng(large(), 4097, 4096, imaging::FastPngColour::rgb,
                              std::vector<std::uint8_t>(std::size_t{3} * 4097 * 4096, 90));
    }
    static void TearDownTestSuite() {
        delete images_;
        images_ = nullptr;
    }
    static fs::path small() { return images_->path() / "small.png"; }
    static fs::path large() { return images_->path() / "large.png"; }

    void SetUp() override {
        fs::create_directories(scratch());
        tag_ = std::to_string(::getpid()) + "-" + std::to_string(++runs_);
        setenv("QBV_FAKE_HOST_TAG", tag_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"QBV_FAKE_HOST_TAG", "QBV_FAKE_HOST", "QBV_FAKE_HOST_AFTER", "QBV_FAKE_HOST_WAITING",
                                 "QBV_CAPTURE_HOLD"}) {
            unsetenv(name);
        }
    }

    fs::path scratch() const { return work.path() / "scratch"; }
    fs::path marker() const { return work.path() / "waiting"; }

    // The tool on `image` into `out`, natively or under Wine, with the stand-in
    // host program when `standIn` and the real one otherwise.
    std::vector<std::string> command(const fs::path& image, const fs::path& out, bool native, bool standIn) const {
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, image.string(), "--out", out.string()};
        if (native) argv.push_back("--native");
        if (standIn)
            argv.insert(argv.end(), {"--host-program", native ? QBV_NATIVE_FAKE_HOST_PROGRAM : QBV_FAKE_HOST_PROGRAM});
        return argv;
    }
    // Where the stand-in says it waits, as it names the file.
    void standInWaits(bool native, int after) const {
        setenv("QBV_FAKE_HOST", "wait", 1);
        setenv("QBV_FAKE_HOST_AFTER", std::to_string(after).c_str(), 1);
        setenv("QBV_FAKE_HOST_WAITING", ((native ? "" : "Z:") + marker().string()).c_str(), 1);
    }

    TempDirectory work;
    std::string tag_;

private:
    static inline TempDirectory* images_ = nullptr;
    static inline int runs_ = 0;
};

struct PhaseCase {
    const char* name;
    const char* hold;       // QBV_CAPTURE_HOLD, or nullptr: the stand-in waits in its call
    bool inStrips;          // the large image, in two strips
    bool native;            // or under Wine
    int after;              // strips the stand-in captures before it waits
    const char* standInWay; // for a hold with the stand-in: its way; nullptr: the real host program
    std::vector<std::string> options;
    int signal;
    std::string line; // the whole last line after "qbv-capture: "; OUT for the output folder
};

// clang-format off
const PhaseCase phaseCases[] = {
    {"the decode", "decode", false, true, 0, nullptr, {}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the decode: nothing was written into OUT; it is not a capture"},
    {"the document file", "document", false, true, 0, nullptr, {}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the document file: nothing was written into OUT; it is not a "
     "capture"},
    {"the host run in one piece", nullptr, false, true, 0, "wait", {}, SIGHUP,
     "interrupted by SIGHUP (Hangup) during the host program's run: OUT may hold part of a capture (qbv-verify OUT "
     "tells); it is not a capture"},
    {"the host run in strips", nullptr, true, true, 1, "wait", {"--no-pictures"}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the host program's run: strip 0001 is complete in OUT/strips, strip "
     "0002 may hold part of one (qbv-verify OUT/strips/0002 tells); no record of the whole was written; it is not a "
     "capture"},
    {"the join", "join", true, true, 0, "succeed", {"--no-pictures"}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the join: strips 0001 to 0002 are complete in OUT/strips, the "
     "whole's source.rgba and selection.mask in OUT may be in part; no record of the whole was written; it is not a "
     "capture"},
    {"the pictures", "pictures", false, true, 0, nullptr, {}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the pictures: OUT holds the module's pixel files, and their record was "
     "removed; it is not a capture"},
    {"the verify", "verify", false, true, 0, nullptr, {}, SIGHUP,
     "interrupted by SIGHUP (Hangup) during the verify: OUT holds the module's pixel files, and their record was "
     "removed; it is not a capture"},
    {"the host run in one piece under Wine", nullptr, false, false, 0, "wait", {}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the host program's run: OUT may hold part of a capture (qbv-verify "
     "OUT tells); it is not a capture"},
    {"the host run in strips under Wine", nullptr, true, false, 1, "wait", {"--no-pictures"}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the host program's run: strip 0001 is complete in OUT/strips, strip "
     "0002 may hold part of one (qbv-verify OUT/strips/0002 tells); no record of the whole was written; it is not a "
     "capture"},
};
// clang-format on

TEST_F(Interruption, AtEachPhaseStopsTheHostRemovesTheScratchAndSaysWhatIsLeft) {
    for (const PhaseCase& c : phaseCases) {
        SCOPED_TRACE(c.name);
        if (!c.native && !wineBuilt()) {
            std::cout << c.name << ": " << QBV_FAKE_HOST_PROGRAM << " is not built; not tried\n";
            continue;
        }
        const fs::path out = work.path() / c.name;
        fs::create_directories(out);
        fs::remove(marker());
        unsetenv("QBV_CAPTURE_HOLD");
        if (c.hold != nullptr) setenv("QBV_CAPTURE_HOLD", c.hold, 1);
        if (c.standInWay != nullptr) {
            standInWaits(c.native, c.after);
            setenv("QBV_FAKE_HOST", c.standInWay, 1);
        }
        std::vector<std::string> argv = command(c.inStrips ? large() : small(), out, c.native, c.standInWay != nullptr);
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        // Natively the scratch folder goes into the test's own; under Wine it
        // stays where it is (Wine keeps its server's socket under TMPDIR, so
        // another TMPDIR would mean another Wine server), and the stand-in's
        // command line tells where it is.
        std::vector<std::string> environment;
        if (c.native) environment.push_back("TMPDIR=" + scratch().string());
        tooltest::StartedTool tool(argv, work.path(), environment);
        // Held at the phase; or the stand-in waits, and the strips it captured are seen.
        const bool reached =
            c.hold != nullptr
                ? tool.waitFor(std::string("qbv-capture: held at ") + c.hold, {}, 120s)
                : tool.waitFor({}, marker(), 120s) &&
                      (c.after == 0 || tool.waitFor("\nstrip " + std::to_string(c.after) + " of ", {}, 120s));
        ASSERT_TRUE(reached) << tool.errorsSoFar();
        const fs::path toolScratch = c.native ? fs::path() : scratchOfStandIn(tag_);
        if (!c.native) {
            ASSERT_TRUE(fs::is_directory(toolScratch)) << "no scratch folder in the stand-in's command line";
        }
        tool.signal(c.signal);
        const auto run = tool.finish();

        EXPECT_EQ(run.exitCode, 128 + c.signal) << describe(run);
        std::string line = "qbv-capture: " + c.line + "\n";
        for (std::size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, out.string());
        ASSERT_GE(run.err.size(), line.size()) << describe(run);
        EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << describe(run);
        EXPECT_TRUE(standInsGone(tag_, 10s)) << "the stand-in host program runs on";
        for (const auto& left : fs::recursive_directory_iterator(scratch())) {
            ADD_FAILURE() << left.path() << " is left in the scratch area";
        }
        if (!c.native) {
            EXPECT_FALSE(fs::exists(toolScratch)) << toolScratch << " is left";
        }
        EXPECT_FALSE(fs::exists(out / "native-result.json")) << "a record is left";
        if (c.inStrips && c.standInWay != nullptr && std::string(c.standInWay) == "wait") {
            EXPECT_TRUE(fs::exists(out / "strips/0001/native-result.json"));
            EXPECT_FALSE(fs::exists(out / "strips/0002")) << "the strip not completed, empty, is left";
        }
    }
}

// SIGKILL cannot be answered: the host program ends with the tool all the same.
TEST_F(Interruption, HostProgramEndsWhenTheToolIsKilled) {
    for (const bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "Wine");
        if (!native && !wineBuilt()) {
            std::cout << QBV_FAKE_HOST_PROGRAM << " is not built; the Wine way is not tried\n";
            continue;
        }
        const fs::path out = work.path() / (native ? "native" : "wine");
        fs::create_directories(out);
        fs::remove(marker());
        standInWaits(native, 0);
        // The scratch folder a SIGKILL leaves is the next run's to sweep, not this test's
        // to leave: natively it goes into the test's own folder; under Wine (whose
        // server lives under TMPDIR) it is moved out of the way of a sweep before
        // the kill, and removed after it.
        std::vector<std::string> environment;
        if (native) environment.push_back("TMPDIR=" + scratch().string());
        tooltest::StartedTool tool(command(small(), out, native, true), work.path(), environment);
        ASSERT_TRUE(tool.waitFor({}, marker(), 120s)) << tool.errorsSoFar();
        ASSERT_FALSE(standInsTagged(tag_).empty()) << "the stand-in is not seen running";
        fs::path moved;
        if (!native) {
            const fs::path toolScratch = scratchOfStandIn(tag_);
            ASSERT_FALSE(toolScratch.empty()) << "no scratch folder in the stand-in's command line";
            moved = toolScratch.parent_path() / ("killed-by-a-test-" + toolScratch.filename().string());
            fs::rename(toolScratch, moved);
        }
        tool.signal(SIGKILL);
        const auto run = tool.finish();
        EXPECT_EQ(run.signal, SIGKILL) << describe(run);
        EXPECT_TRUE(standInsGone(tag_, 10s)) << "the stand-in host program runs on after the tool was killed";
        if (!moved.empty()) fs::remove_all(moved);
    }
}

} // namespace
