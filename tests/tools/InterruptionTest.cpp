// The signals that end a run at each phase of a capture and at each step of
// the swap into place, SIGKILL while the host program runs and during the
// swap, and a standard output closed early: the host program does not run
// on, nothing of the run is left in the scratch area or the output folder,
// the earlier capture there is byte for byte as it was (restored by the next
// run after a SIGKILL), the line says so, and the exit code is 128 + the
// signal. Each phase is reached without racing it: the tool holds at a phase
// when QBV_CAPTURE_HOLD names it, and the stand-in host program
// (FakeHostProgram.cpp) waits in its call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"
#include "tools/verify/CaptureFolder.h"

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

// Every file and folder below `folder` with its bytes ("/" for a folder).
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        found[name] = entry.is_directory() ? "/" : readText(entry.path());
    }
    return found;
}

// The run.lock of a scratch folder that the process `pid` holds open.
fs::path heldScratchLock(pid_t pid) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.filename() == "run.lock" &&
            target.parent_path().filename().string().rfind("qbv-capture-", 0) == 0) {
            return target;
        }
    }
    return {};
}

bool wineBuilt() {
    return fs::exists(QBV_FAKE_HOST_PROGRAM);
}

class Interruption : public testing::Test {
protected:
    static void SetUpTestSuite() {
        images_ = new TempDirectory;
        imaging::writePng(small(), 6, 4, imaging::PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
        imaging::writePng(other(), 5, 3, imaging::PngLayout::rgb8, tooltest::patternSamples(5, 3, 3));
        imaging::writeFastPng(large(), 4097, 4096, imaging::FastPngColour::rgb,
                              std::vector<std::uint8_t>(std::size_t{3} * 4097 * 4096, 90));
    }
    static void TearDownTestSuite() {
        delete images_;
        images_ = nullptr;
    }
    static fs::path small() { return images_->path() / "small.png"; }
    static fs::path large() { return images_->path() / "large.png"; }
    static fs::path other() { return images_->path() / "other.png"; }
    static fs::path earlier() { return images_->path() / "earlier"; }

    void SetUp() override {
        fs::create_directories(scratch());
        tag_ = std::to_string(::getpid()) + "-" + std::to_string(++runs_);
        setenv("QBV_FAKE_HOST_TAG", tag_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"QBV_FAKE_HOST_TAG", "QBV_FAKE_HOST", "QBV_FAKE_HOST_AFTER", "QBV_FAKE_HOST_WAITING",
                                 "QBV_CAPTURE_HOLD", "QBV_CAPTURE_RESUME"}) {
            unsetenv(name);
        }
    }

    fs::path scratch() const { return work.path() / "scratch"; }
    std::unique_ptr<tooltest::StartedTool> startAtPhase(const struct PhaseCase& c, const fs::path& out);

    // OUT, made with a copy of an earlier capture of the small image in it (made once, natively).
    fs::path outWithEarlier(const std::string& name) {
        if (!fs::exists(earlier())) {
            fs::create_directories(earlier());
            const auto run = tooltest::runTool(command(small(), earlier(), true, false), work.path());
            EXPECT_EQ(run.exitCode, 0) << describe(run);
        }
        const fs::path out = work.path() / name / "out";
        fs::create_directories(out);
        fs::copy(earlier(), out, fs::copy_options::recursive);
        // With the files' times, by which a capture without its manifest is judged.
        for (const auto& entry : fs::recursive_directory_iterator(earlier())) {
            fs::last_write_time(out / fs::relative(entry.path(), earlier()), entry.last_write_time());
        }
        tooltest::writeBytes(work.path() / name / "beside.txt", {'m', 'i', 'n', 'e'});
        return out;
    }
    fs::path marker() const { return work.path() / "waiting"; }

    // The tool on `image` into `out`, natively or under Wine, with the stand-in
    // host program when `standIn` and the real one otherwise.
    std::vector<std::string> command(const fs::path& image, const fs::path& out, bool native, bool standIn) const {
        // Each step's lines as it ends (the first comes long before the run ends, a strip's as it is captured).
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, image.string(), "--out", out.string(), "--verbose"};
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
    const char* hold;             // QBV_CAPTURE_HOLD, or nullptr: the stand-in waits in its call
    bool inStrips;                // the large image, in two strips
    bool native;                  // or under Wine
    int after;                    // strips the stand-in captures before it waits
    const char* standInBehaviour; // for a hold with the stand-in: its behaviour; nullptr: the real host program
    std::vector<std::string> options;
    int signal;
    std::string line; // the whole last line after "qbv-capture: "; OUT for the output folder
};

// clang-format off
const PhaseCase phaseCases[] = {
    {"the decode", "decode", false, true, 0, nullptr, {}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the decode: the earlier capture in OUT is as it was; it is not a "
     "capture"},
    {"the document file", "document", false, true, 0, nullptr, {}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the document file: the earlier capture in OUT is as it was; it is "
     "not a capture"},
    {"the host run in one piece", nullptr, false, true, 0, "wait", {}, SIGHUP,
     "interrupted by SIGHUP (Hangup) during the host program's run: the earlier capture in OUT is as it was; it is "
     "not a capture"},
    {"the host run in strips", nullptr, true, true, 1, "wait", {"--no-pictures"}, SIGQUIT,
     "interrupted by SIGQUIT (Quit) during the host program's run: the earlier capture in OUT is as it was; it is "
     "not a capture"},
    // The first strip's files joined into the whole's while the stand-in waits in the second strip's call.
    {"a join beside the host run", "the first strip joined", true, true, 1, "wait", {"--no-pictures"}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the host program's run: the earlier capture in OUT is as it was; it "
     "is not a capture"},
    {"the join", "join", true, true, 0, "succeed", {"--no-pictures"}, SIGUSR1,
     "interrupted by SIGUSR1 (User defined signal 1) during the join: the earlier capture in OUT is as it was; it is "
     "not a capture"},
    {"the pictures", "pictures", false, true, 0, nullptr, {}, SIGALRM,
     "interrupted by SIGALRM (Alarm clock) during the pictures: the earlier capture in OUT is as it was; it is not a "
     "capture"},
    {"the verify", "verify", false, true, 0, nullptr, {}, SIGPIPE,
     "interrupted by SIGPIPE (Broken pipe) during the verify: the earlier capture in OUT is as it was; it is not a "
     "capture"},
    {"the host run in one piece under Wine", nullptr, false, false, 0, "wait", {}, SIGTERM,
     "interrupted by SIGTERM (Terminated) during the host program's run: the earlier capture in OUT is as it was; "
     "it is not a capture"},
    {"the host run in strips under Wine", nullptr, true, false, 1, "wait", {"--no-pictures"}, SIGINT,
     "interrupted by SIGINT (Interrupt) during the host program's run: the earlier capture in OUT is as it was; it "
     "is not a capture"},
};
// clang-format on

// The tool started on case `c` into `out` and reached its phase: held
// there, or the stand-in waiting in its call with the strips it captured
// seen; null when the phase was not reached.
std::unique_ptr<tooltest::StartedTool> Interruption::startAtPhase(const PhaseCase& c, const fs::path& out) {
    fs::remove(marker());
    unsetenv("QBV_CAPTURE_HOLD");
    if (c.hold != nullptr) setenv("QBV_CAPTURE_HOLD", c.hold, 1);
    if (c.standInBehaviour != nullptr) {
        standInWaits(c.native, c.after);
        setenv("QBV_FAKE_HOST", c.standInBehaviour, 1);
    }
    std::vector<std::string> argv =
        command(c.inStrips ? large() : small(), out, c.native, c.standInBehaviour != nullptr);
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    // Natively the scratch folder goes into the test's own; under Wine it
    // stays where it is (Wine keeps its server's socket under TMPDIR, so
    // another TMPDIR would mean another Wine server), and the stand-in's
    // command line tells where it is.
    std::vector<std::string> environment;
    if (c.native) environment.push_back("TMPDIR=" + scratch().string());
    auto tool = std::make_unique<tooltest::StartedTool>(argv, work.path(), environment);
    const bool reached =
        c.hold != nullptr
            ? tool->waitFor(std::string("qbv-capture: held at ") + c.hold, {}, 120s)
            : tool->waitFor({}, marker(), 120s) &&
                  (c.after == 0 || tool->waitFor("\nstrip " + std::to_string(c.after) + " of ", {}, 120s));
    if (!reached) {
        ADD_FAILURE() << tool->errorsSoFar();
        return nullptr;
    }
    return tool;
}

TEST_F(Interruption, AtEachPhaseStopsTheHostRemovesTheScratchAndSaysWhatIsLeft) {
    for (const PhaseCase& c : phaseCases) {
        SCOPED_TRACE(c.name);
        if (!c.native && !wineBuilt()) {
            std::cout << c.name << ": " << QBV_FAKE_HOST_PROGRAM << " is not built; not tried\n";
            continue;
        }
        const fs::path out = outWithEarlier(c.name);
        const auto before = contents(out.parent_path());
        const auto tool = startAtPhase(c, out);
        ASSERT_TRUE(tool) << "the phase was not reached";
        const fs::path toolScratch = c.native ? fs::path() : scratchOfStandIn(tag_);
        if (!c.native) {
            ASSERT_TRUE(fs::is_directory(toolScratch)) << "no scratch folder in the stand-in's command line";
        }
        tool->signal(c.signal);
        const auto run = tool->finish();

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
        EXPECT_EQ(contents(out.parent_path()), before) << "the earlier capture, or what is around it, changed";
    }
}

// SIGKILL at each phase, natively: nothing can be answered, but OUT itself
// was not touched before the swap; the next run into it removes the build
// folder left there, and the earlier capture is as it was.
TEST_F(Interruption, KilledAtEachPhaseTheEarlierCaptureIsAsItWasOnceTheNextRunStarts) {
    for (const PhaseCase& c : phaseCases) {
        if (!c.native) continue; // under Wine the kill leaves the scratch folder where other tests sweep
        SCOPED_TRACE(c.name);
        const fs::path out = outWithEarlier(std::string(c.name) + " killed");
        const auto before = contents(out.parent_path());
        const auto tool = startAtPhase(c, out);
        ASSERT_TRUE(tool) << "the phase was not reached";
        tool->signal(SIGKILL);
        tool->finish();
        EXPECT_TRUE(standInsGone(tag_, 10s)) << "the stand-in host program runs on";
        unsetenv("QBV_CAPTURE_HOLD");
        const auto next = tooltest::runTool(command(work.path() / "missing.png", out, true, false), work.path());
        EXPECT_EQ(next.exitCode, 1) << describe(next);
        EXPECT_EQ(contents(out.parent_path()), before) << describe(next);
    }
}

// Each step of the swap: what a reader of OUT sees while the run is held
// there, and what a signal (the run's own undoing) or a SIGKILL (the next
// run's, as it starts) leaves. Before the commit the earlier capture comes
// back byte for byte; after it the new capture stays.
TEST_F(Interruption, AtEachStepOfTheSwapTheEarlierCaptureOrTheNewOneIsWhole) {
    enum class Seen { earlier, noCapture, earlierUnproven, newUnproven, newCapture };
    const struct {
        const char* step;
        Seen seen;      // what qbv-verify says of OUT while the run is held there
        bool setAside;  // some of the earlier capture is aside by then
        bool committed; // the new capture is in place
    } steps[] = {
        {"swap", Seen::earlier, false, false},
        {"swap: earlier manifest aside", Seen::earlierUnproven, true, false},
        {"swap: earlier record aside", Seen::noCapture, true, false},
        {"swap: earlier aside", Seen::noCapture, true, false},
        {"swap: files in", Seen::noCapture, true, false},
        {"swap: record in", Seen::newUnproven, true, false},
        {"swap: committed", Seen::newCapture, true, true},
    };
    for (const bool native : {true, false}) {
        if (!native && !wineBuilt()) {
            std::cout << QBV_FAKE_HOST_PROGRAM << " is not built; the run under Wine is not tried\n";
            continue;
        }
        for (const auto& step : steps) {
            for (const int signal : {SIGTERM, SIGKILL}) {
                std::string name = std::string(native ? "native " : "Wine ") + step.step +
                                   (signal == SIGKILL ? " killed" : " signalled");
                std::replace(name.begin(), name.end(), ':', ','); // a name Windows takes
                SCOPED_TRACE(name);
                const fs::path out = outWithEarlier(name);
                const auto before = contents(out.parent_path());
                setenv("QBV_CAPTURE_HOLD", step.step, 1);
                setenv("QBV_FAKE_HOST", "succeed", 1);
                std::vector<std::string> environment;
                if (native) environment.push_back("TMPDIR=" + scratch().string());
                tooltest::StartedTool tool(command(other(), out, native, true), work.path(), environment);
                ASSERT_TRUE(tool.waitFor(std::string("qbv-capture: held at ") + step.step, {}, 120s))
                    << tool.errorsSoFar();
                const verify::CaptureVerdict seen = verify::verifyCaptureFolder(out);
                switch (step.seen) {
                case Seen::earlier:
                case Seen::earlierUnproven:
                    EXPECT_TRUE(seen.consistent);
                    EXPECT_EQ(seen.width, 6);
                    EXPECT_EQ(seen.byManifest, step.seen == Seen::earlier);
                    break;
                case Seen::noCapture: EXPECT_FALSE(seen.consistent); break;
                case Seen::newUnproven:
                case Seen::newCapture:
                    EXPECT_TRUE(seen.consistent);
                    EXPECT_EQ(seen.width, 5);
                    EXPECT_EQ(seen.byManifest, step.seen == Seen::newCapture);
                    break;
                }
                // The scratch folder a SIGKILL leaves under Wine (in the shared places, where
                // another test's run would sweep it) is moved out of the way first, and removed after.
                fs::path moved;
                if (!native && signal == SIGKILL) {
                    const fs::path lock = heldScratchLock(tool.pid());
                    ASSERT_FALSE(lock.empty()) << "the tool holds no scratch folder's run.lock";
                    moved = lock.parent_path().parent_path() /
                            ("killed-by-a-test-" + lock.parent_path().filename().string());
                    fs::rename(lock.parent_path(), moved);
                }
                tool.signal(signal);
                const auto run = tool.finish();
                if (!moved.empty()) fs::remove_all(moved);
                if (signal == SIGKILL) {
                    // The next run into OUT puts the earlier capture back before anything else:
                    // here one that then stops, at an image that cannot be read.
                    const auto next =
                        tooltest::runTool(command(work.path() / "missing.png", out, native, true), work.path());
                    EXPECT_EQ(next.exitCode, 1) << describe(next);
                    EXPECT_NE(next.out.find("swept:              the build folder of a run that is gone: "),
                              std::string::npos)
                        << describe(next);
                    EXPECT_EQ(next.out.find("restored:           the earlier capture, which a run stopped while it "
                                            "replaced it had set aside in ") != std::string::npos,
                              step.setAside && !step.committed)
                        << describe(next);
                } else {
                    EXPECT_EQ(run.exitCode, 128 + signal) << describe(run);
                    const std::string line =
                        step.committed ? "during the swap: the capture in " + out.string() +
                                             " was complete before it, in place of the earlier one; it is a capture\n"
                                       : "during the swap: the earlier capture in " + out.string() +
                                             " is as it was; it is not a capture\n";
                    EXPECT_NE(run.err.find(line), std::string::npos) << describe(run);
                }
                const verify::CaptureVerdict after = verify::verifyCaptureFolder(out);
                EXPECT_TRUE(after.consistent);
                EXPECT_EQ(after.width, step.committed ? 5 : 6);
                if (!step.committed) {
                    EXPECT_EQ(contents(out.parent_path()), before) << "the earlier capture is not as it was";
                }
                for (const auto& entry : fs::directory_iterator(out)) {
                    EXPECT_NE(entry.path().filename().string().rfind(verify::buildFolderPrefix, 0), 0u)
                        << entry.path() << " is left";
                }
            }
        }
    }
    unsetenv("QBV_CAPTURE_HOLD");
}

// Standard output closed early (`| head -3`): the run ends as SIGPIPE ends it,
// with nothing more on the closed stream, nothing left behind, and its line.
TEST_F(Interruption, StandardOutputClosedEarlyEndsTheRunAsSigpipeAndLeavesNothing) {
    const fs::path out = outWithEarlier("closed pipe");
    const auto before = contents(out.parent_path());
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    toolcommon::UniqueDescriptor readEnd(pipeEnds[0]);
    toolcommon::UniqueDescriptor writeEnd(pipeEnds[1]);
    const fs::path errors = work.path() / "errors.txt";
    const std::string tmpdir = "TMPDIR=" + scratch().string();
    std::vector<std::string> argv = command(large(), out, true, false);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(writeEnd.get(), STDOUT_FILENO);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::putenv(const_cast<char*>(tmpdir.c_str()));
        std::vector<char*> pointers;
        for (auto& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    writeEnd.reset();
    // The first line, and then the reader goes, as `head -1` does.
    std::string first;
    for (char c = 0; first.find('\n') == std::string::npos && ::read(readEnd.get(), &c, 1) == 1;) first += c;
    EXPECT_EQ(first.rfind("image:", 0), 0u) << first;
    readEnd.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string said = readText(errors);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE) << said;
    EXPECT_NE(said.find("qbv-capture: interrupted by SIGPIPE (Broken pipe) during "), std::string::npos) << said;
    EXPECT_NE(said.find(": the earlier capture in " + out.string() + " is as it was; it is not a capture\n"),
              std::string::npos)
        << said;
    for (const auto& left : fs::recursive_directory_iterator(scratch())) {
        ADD_FAILURE() << left.path() << " is left in the scratch area";
    }
    EXPECT_EQ(contents(out.parent_path()), before);
}

// A process the host program started ends with it when the run is interrupted.
TEST_F(Interruption, ProcessTheHostProgramStartedEndsWithTheRun) {
    const fs::path out = outWithEarlier("out");
    const auto before = contents(out.parent_path());
    standInWaits(true, 0);
    setenv("QBV_FAKE_HOST", "wait-with-child", 1);
    tooltest::StartedTool tool(command(small(), out, true, true), work.path(), {"TMPDIR=" + scratch().string()});
    ASSERT_TRUE(tool.waitFor({}, marker(), 120s)) << tool.errorsSoFar();
    // The tool (its command line names the stand-in), the stand-in and its child.
    ASSERT_EQ(standInsTagged(tag_).size(), 3u) << "the stand-in and its child are not seen running";
    tool.signal(SIGTERM);
    const auto run = tool.finish();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << describe(run);
    EXPECT_TRUE(standInsGone(tag_, 10s)) << "a process the host program started runs on";
    EXPECT_EQ(contents(out.parent_path()), before);
}

// Interrupted before any strip is complete, a run into a fresh folder leaves
// nothing under ./captures: no build folder, no strips/, no empty fresh folder.
TEST_F(Interruption, BeforeAnyStripIsCompleteARunIntoAFreshFolderLeavesNothing) {
    for (const bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "Wine");
        if (!native && !wineBuilt()) {
            std::cout << QBV_FAKE_HOST_PROGRAM << " is not built; the run under Wine is not tried\n";
            continue;
        }
        const fs::path here = work.path() / (native ? "native" : "wine");
        fs::create_directories(here);
        fs::remove(marker());
        standInWaits(native, 0);
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, large().string(), "--no-pictures", "--host-program",
                                      native ? QBV_NATIVE_FAKE_HOST_PROGRAM : QBV_FAKE_HOST_PROGRAM};
        if (native) argv.push_back("--native");
        argv.push_back("--verbose"); // for the strips' line waited for below
        std::vector<std::string> environment;
        if (native) environment.push_back("TMPDIR=" + scratch().string());
        tooltest::StartedTool tool(argv, here, environment);
        ASSERT_TRUE(tool.waitFor({}, marker(), 120s)) << tool.errorsSoFar();
        ASSERT_TRUE(tool.waitFor("\nstrips:", {}, 120s)) << tool.outputSoFar();
        tool.signal(SIGINT);
        const auto run = tool.finish();
        EXPECT_EQ(run.exitCode, 128 + SIGINT) << describe(run);
        EXPECT_TRUE(standInsGone(tag_, 10s));
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(here)) left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << describe(run);
    }
}

// SIGKILL cannot be answered: the host program ends with the tool all the same.
TEST_F(Interruption, HostProgramEndsWhenTheToolIsKilled) {
    for (const bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "Wine");
        if (!native && !wineBuilt()) {
            std::cout << QBV_FAKE_HOST_PROGRAM << " is not built; the run under Wine is not tried\n";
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
