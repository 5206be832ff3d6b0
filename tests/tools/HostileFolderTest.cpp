// The output folder tried as an attacker would: links and hard links by the
// names of a capture's files, temporary names planted ahead of the run, the
// folder replaced while the run goes, inputs inside it. Nothing outside the
// capture is written or removed, and the run says what it found.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/TmpfsMount.h"
#include "tests/tools/ToolRun.h"
#include "tools/imaging/WritePng.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;

enum class Runner { native, wine };

std::string runnerName(const testing::TestParamInfo<Runner>& info) {
    return info.param == Runner::native ? "Native" : "Wine";
}

std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

std::string textOf(const fs::path& path) {
    const auto bytes = tooltest::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Every file and folder below `folder` with its bytes ("/" for a folder, "-> target" for a link).
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        found[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                      : entry.is_directory() ? "/"
                                             : textOf(entry.path());
    }
    return found;
}

class HostileFolder : public testing::TestWithParam<Runner> {
protected:
    void SetUp() override {
        if (GetParam() == Runner::wine && !fs::exists(QBV_WINDOWS_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_WINDOWS_HOST_PROGRAM << " is not built; the run under Wine is not tried";
        }
        imaging::writePng(work.path() / "image.png", 6, 4, imaging::PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
        imaging::writePng(work.path() / "other.png", 5, 3, imaging::PngLayout::rgb8,
                          tooltest::patternSamples(5, 3, 3, 9));
        tooltest::writeBytes(outside(), {'t', 'h', 'e', 'i', 'r', 's'});
    }
    std::vector<std::string> command(const fs::path& image, const fs::path& out) const {
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, image.string(), "--out", out.string()};
        if (GetParam() == Runner::native) argv.push_back("--native");
        return argv;
    }
    tooltest::ToolRun capture(const fs::path& image, const fs::path& out) {
        return tooltest::runTool(command(image, out), work.path());
    }
    // OUT with a consistent capture of the image in it.
    fs::path capturedFolder(const std::string& name) {
        const fs::path out = work.path() / name;
        fs::create_directories(out);
        const auto run = capture(work.path() / "image.png", out);
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        return out;
    }
    fs::path outside() const { return work.path() / "outside.txt"; }

    TempDirectory work;
};

TEST_P(HostileFolder, LinksByTheNamesOfTheCapturesFilesAreNeverWrittenThrough) {
    const struct {
        const char* name;
        const char* file;
        bool hard;
        int exitCode; // a symbolic link is refused before the run; a hard link is replaced, its file untouched
    } cases[] = {
        {"a link as source.rgba", "source.rgba", false, 1},
        {"a link as selection.mask", "selection.mask", false, 1},
        {"a hard link as source.rgba", "source.rgba", true, 0},
        {"a hard link as selection.mask", "selection.mask", true, 0},
        {"a hard link as the record", "native-result.json", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = capturedFolder(c.name);
        fs::remove(out / c.file);
        if (c.hard) {
            fs::create_hard_link(outside(), out / c.file);
        } else {
            fs::create_symlink(outside(), out / c.file);
        }
        const auto before = contents(out);
        const auto run = capture(work.path() / "other.png", out);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_EQ(textOf(outside()), "theirs");
        if (c.exitCode == 0) {
            struct stat status {};
            ASSERT_EQ(::lstat((out / c.file).c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_nlink, 1u);
            EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent);
        } else {
            EXPECT_NE(run.err.find((out / c.file).string() + " is a symbolic link, not what a capture writes, so this "
                                                             "run would not replace it"),
                      std::string::npos)
                << describe(run);
            EXPECT_EQ(contents(out), before);
        }
    }
}

// The names a run's temporary files had were foreseeable: hard links planted
// under every name the next runs could give them are left as they are.
TEST_P(HostileFolder, TemporaryNamesPlantedAheadOfTheRunAreLeftAlone) {
    const fs::path out = capturedFolder("planted");
    long next = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> next;
    for (long pid = next + 1; pid <= next + 200; ++pid) {
        fs::create_hard_link(outside(), out / (".capture-manifest.json." + std::to_string(pid) + ".tmp"));
    }
    const auto run = capture(work.path() / "other.png", out);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(textOf(outside()), "theirs");
    EXPECT_EQ(fs::hard_link_count(outside()), 201u);
    EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent);
}

// The folder renamed away and another put at its path while the run goes
// (held, then let go on through a FIFO): the run puts nothing into the new
// one, leaves the old one as it was, and says so.
TEST_P(HostileFolder, FolderReplacedDuringTheRunIsFoundAndNeitherFolderIsTouched) {
    const fs::path resume = work.path() / "resume";
    ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
    const fs::path another = capturedFolder("another capture");
    const auto anotherBefore = contents(another);
    const struct {
        const char* name;
        const char* hold;
        bool link; // the path made a link to the other capture's folder, or a new empty folder
        std::string says;
    } cases[] = {
        {"a link to another capture, before the swap", "swap", true,
         " was replaced during the run: it is another folder now, so the capture was not put there, and what is "
         "there now was not touched\n"},
        {"a new folder, before the swap", "swap", false, " was replaced during the run: it is another folder now"},
        {"a link to another capture, at the decode", "decode", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = capturedFolder(c.name);
        const auto before = contents(out);
        tooltest::StartedTool tool(
            command(work.path() / "other.png", out), work.path(),
            {std::string("QBV_CAPTURE_HOLD=") + c.hold, "QBV_CAPTURE_RESUME=" + resume.string()});
        ASSERT_TRUE(tool.waitFor(std::string("qbv-capture: held at ") + c.hold, {}, std::chrono::seconds(120)))
            << tool.errorsSoFar();
        const fs::path moved = out.string() + " (moved)";
        fs::rename(out, moved);
        if (c.link) {
            fs::create_directory_symlink(another, out);
        } else {
            fs::create_directory(out);
        }
        std::ofstream(resume) << 'r';
        const auto run = tool.finish();
        EXPECT_NE(run.exitCode, 0) << describe(run);
        if (!c.says.empty()) {
            EXPECT_EQ(run.exitCode, 5) << describe(run);
            EXPECT_NE(run.err.find("qbv-capture: the output folder " + out.string() + c.says), std::string::npos)
                << describe(run);
        }
        EXPECT_EQ(contents(another), anotherBefore);
        if (!c.link) {
            EXPECT_TRUE(fs::is_empty(out));
        }
        EXPECT_EQ(contents(moved), before) << describe(run);
    }
}

// The run's build folder in OUT renamed away while the run goes, and a folder
// of the same name put in its place whose entries by the capture's names are
// links to a file elsewhere: the module, the pictures and the manifest still
// write into the run's own folder (reached through the descriptor it holds),
// so the file elsewhere keeps its bytes, and what OUT ends with is a
// consistent capture or the earlier one.
TEST_P(HostileFolder, BuildFolderSwappedDuringTheRunLeadsNoWriteElsewhere) {
    const fs::path resume = work.path() / "resume";
    ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
    for (const char* hold : {"host and module", "pictures"}) {
        SCOPED_TRACE(hold);
        const fs::path out = capturedFolder(std::string("build swapped at ") + hold);
        tooltest::StartedTool tool(command(work.path() / "other.png", out), work.path(),
                                   {std::string("QBV_CAPTURE_HOLD=") + hold, "QBV_CAPTURE_RESUME=" + resume.string()});
        ASSERT_TRUE(tool.waitFor(std::string("qbv-capture: held at ") + hold, {}, std::chrono::seconds(120)))
            << tool.errorsSoFar();
        fs::path build;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename().string().rfind(".qbv-build-", 0) == 0) build = entry.path();
        }
        ASSERT_FALSE(build.empty()) << "no build folder in " << out;
        fs::rename(build, work.path() / (std::string("stolen at ") + hold));
        fs::create_directory(build);
        for (const char* name : {"source.rgba", "selection.mask", "native-result.json", "source.png", "selection.png",
                                 "capture-manifest.json", "host-program.log"}) {
            fs::create_symlink(outside(), build / name);
        }
        std::ofstream(resume) << 'r';
        const auto run = tool.finish();
        EXPECT_EQ(textOf(outside()), "theirs") << describe(run);
        EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent) << describe(run);
    }
}

// The folder's file system made read-only while the swap has the earlier
// capture aside: neither the new capture goes in nor the earlier one back,
// whether the run goes on or is interrupted there. The run says where the
// earlier one stays, and no line says that the folder is as it was; the
// next run, once the folder can be written again, puts it back whole.
TEST_P(HostileFolder, FolderMadeReadOnlyDuringTheSwapSaysWhereTheEarlierCaptureStays) {
    const fs::path resume = work.path() / "resume";
    ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
    const struct {
        const char* name;
        bool interrupted; // by SIGINT at the held step, or let go on
        int exitCode;
        std::string says;
    } cases[] = {
        {"let go on", false, 5,
         ": Read-only file system; the capture was not put in place of the earlier one, whose files that could not "
         "be put back stay in "},
        {"interrupted", true, 130,
         "qbv-capture: interrupted by SIGINT (Interrupt) during the swap: the earlier capture's files that could not "
         "be put back into OUT stay in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TmpfsMount disk("size=4m");
        if (!disk.mounted()) GTEST_SKIP() << disk.why();
        const fs::path out = disk.path() / "out";
        fs::create_directories(out);
        ASSERT_EQ(capture(work.path() / "image.png", out).exitCode, 0);
        const auto before = contents(out);
        tooltest::StartedTool tool(command(work.path() / "other.png", out), work.path(),
                                   {"QBV_CAPTURE_HOLD=swap: earlier aside", "QBV_CAPTURE_RESUME=" + resume.string()});
        ASSERT_TRUE(tool.waitFor("qbv-capture: held at swap: earlier aside", {}, std::chrono::seconds(120)))
            << tool.errorsSoFar();
        const auto remount = [&](unsigned long readOnly) {
            return ::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | readOnly,
                           nullptr);
        };
        ASSERT_EQ(remount(MS_RDONLY), 0) << std::strerror(errno);
        if (c.interrupted) {
            ::kill(tool.pid(), SIGINT);
        } else {
            std::ofstream(resume) << 'r';
        }
        const auto run = tool.finish();
        ASSERT_EQ(remount(0), 0) << std::strerror(errno);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        std::string says = c.says;
        if (const auto at = says.find("OUT"); at != std::string::npos) says.replace(at, 3, out.string());
        EXPECT_NE(run.err.find(says + out.string() + "/" + verify::buildFolderPrefix), std::string::npos)
            << describe(run);
        EXPECT_EQ(run.err.find("is as it was"), std::string::npos) << describe(run);

        std::vector<std::string> again = command(work.path() / "image.png", out);
        again.insert(again.end(), {"--region", "0,0,99,99"});
        const auto rerun = tooltest::runTool(again, work.path());
        EXPECT_EQ(rerun.exitCode, 1) << describe(rerun);
        EXPECT_NE(rerun.out.find("restored:"), std::string::npos) << describe(rerun);
        EXPECT_EQ(contents(out), before) << describe(rerun);
    }
}

INSTANTIATE_TEST_SUITE_P(Through, HostileFolder, testing::Values(Runner::native, Runner::wine), runnerName);

} // namespace
