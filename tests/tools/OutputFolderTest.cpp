// The output folder of a capture: the names Windows cannot give as they
// are, the checks before a run, what of an earlier capture it refuses to
// replace, inputs inside it, the folder replaced during the run, the lock
// that keeps one run at a time, the room a capture needs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/TempDirectory.h"
#include "tests/tools/TmpfsMount.h"
#include "tools/capture-tool/CaptureSize.h"
#include "tools/capture-tool/OutputFailureCause.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/WindowsNames.h"

namespace {

namespace fs = std::filesystem;
using capturetool::OutputFolder;
using capturetool::OutputFolderError;
using capturetool::OutputFolderRules;

// Makes the missing parent folders first, so a test can name a file at any depth in one call. An
// existing file is emptied and rewritten, and binary mode keeps the byte count equal to the text's
// size, which the tests that fill a small file system count on.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The message of what `action` throws as OutputFolderError, empty when it throws nothing.
template <typename Action>
std::string refusal(Action action) {
    // An exception of another type is not caught here: it leaves the test body and fails the test,
    // so it cannot pass for a refusal. Where `action` builds a temporary OutputFolder, that object
    // is destroyed before this returns, so the folder is free to be opened again by the next call.
    try {
        action();
    } catch (const OutputFolderError& error) {
        return error.what();
    }
    // Callers read the empty string as "accepted", which lets one comparison cover both outcomes.
    return {};
}

// Runs a table of paths through windowsNameProblem. The rows that pass sit close to the rules:
// CONSOLE, COM10, LPT0 and nul2 resemble device names without being any. The device rows show that
// case does not matter and that an extension does not help, since Aux.tar.gz still counts as AUX.
// The last row puts the bad name in a parent folder, so each part of the path has to be looked at
// and not just the last.
TEST(WindowsNames, EachRuleIsNamedAndEveryNameWindowsTakesPasses) {
    // clang-format off
    const struct {
        // The byte escapes in the accepted rows are well-formed UTF-8. The refused ones each break
        // it differently: a lead byte with nothing after it, an overlong form, an encoded
        // surrogate, and a three-byte sequence cut after two bytes. The message names the first
        // byte of the bad sequence.
        const char* path;
        const char* says; // empty: Windows takes it as it is
    } cases[] = {
        {"/work/captures/run 1", ""},
        {"/work/caf\xC3\xA9 \xE2\x82\xAC/%41 #1 [a]", ""},
        {"/work/.hidden/x.y", ""},
        {"/work/CONSOLE/COM10/LPT0/nul2", ""},
        {"/work/x.", "the name \"x.\" ends in a dot, which Windows drops, so the module would write into another folder, \"x\""},
        {"/work/x /y", "the name \"x \" ends in a space"},
        {"/work/a*b", "holds '*', which Windows does not take in a name"},
        {"/work/what?", "holds '?'"},
        {"/work/\"q\"", "holds '\"'"},
        {"/work/a<b", "holds '<'"},
        {"/work/a>b", "holds '>'"},
        {"/work/a|b", "holds '|'"},
        {"/work/a\\b", "holds '\\'"},
        {"/work/c:d", "holds ':'"},
        {"/work/tab\there", "holds the control character 0x09"},
        {"/work/line\nbreak", "holds the control character 0x0A"},
        {"/work/CON", "the name \"CON\" is the Windows device CON"},
        {"/work/nul.txt", "is the Windows device NUL"},
        {"/work/Aux.tar.gz", "is the Windows device AUX"},
        {"/work/prn", "is the Windows device PRN"},
        {"/work/com1/out", "is the Windows device COM1"},
        {"/work/lpt9.log", "is the Windows device LPT9"},
        {"/work/latin1-caf\xE9", "holds the byte 0xE9, which is not UTF-8"},
        {"/work/overlong-\xC0\xAF", "holds the byte 0xC0, which is not UTF-8"},
        {"/work/surrogate-\xED\xA0\x80", "holds the byte 0xED, which is not UTF-8"},
        {"/work/cut-\xE2\x82", "holds the byte 0xE2, which is not UTF-8"},
        {"/bad*parent/fine", "the name \"bad*parent\" holds '*'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string problem = capturetool::windowsNameProblem(c.path);
        // An empty expectation has to be compared for equality: searching for an empty string
        // succeeds in any text, so a path wrongly refused would pass the check below.
        if (*c.says == '\0') {
            EXPECT_EQ(problem, "") << c.path;
        } else {
            // Most rows hold just a fragment of the message, so a search is used; the whole
            // problem text is printed when it is not found.
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.path << "\n" << problem;
        }
    }
}

TEST(WindowsNames, EncodedFolderOverTheModulesLimitIsNamedWithItsLength) {
    // The limit is inclusive: 16,000 bytes pass and 16,001 do not. The two calls sit on either
    // side of it, so a comparison off by one fails one of them.
    EXPECT_EQ(capturetool::encodedLengthProblem(std::string(16'000, 'a')), "");
    EXPECT_EQ(capturetool::encodedLengthProblem(std::string(16'001, 'a')),
              "its path is 16001 bytes as the module receives it (percent-encoded), more than the 16000 it takes");
}

// Shared base of the test suites that need real folders. GoogleTest builds a new fixture object
// for each test, so tests do not share a `work` folder and may reuse names such as "out".
class OutputFolderFixture : public testing::Test {
protected:
    // Calling this again with the same name is fine: create_directories accepts a folder that is
    // already there, and the same path comes back.
    fs::path folder(const std::string& name) {
        const fs::path path = work.path() / name;
        fs::create_directories(path);
        return path;
    }
    // Gives the names below `folder`, without their contents, so that two calls can be compared to
    // show that nothing was added or removed. A changed file of the same name would not show.
    static std::vector<std::string> listing(const fs::path& folder) {
        std::vector<std::string> names;
        // The iterator does not enter folders that are symbolic links, so what lies behind a link
        // is not listed as part of this folder.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // fs::relative resolves links before it compares the paths, so a link appears as the
            // place it leads to, for example a path starting with "..", and not under its own
            // name.
            names.push_back(fs::relative(entry.path(), folder).string());
        }
        // The order in which a folder is read is unspecified; without sorting, two equal listings
        // could compare as different.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDirectory work;
};

using OutputFolderChecks = OutputFolderFixture;

// Covers folders refused on opening, before any capture is considered. The cases differ in where
// the trouble lies: the last part of the path, a part above it, or the name alone, which matters
// under Wine and not natively.
TEST_F(OutputFolderChecks, FolderThatCannotBeUsedIsRefusedWithItsCause) {
    writeText(work.path() / "file", "x");
    fs::create_symlink(work.path() / "nowhere", work.path() / "dangling");
    // Linux takes "x." and "x" as two separate folders. Both are made, so the folder that Windows
    // would write into by mistake really exists and the refusal cannot come from its absence.
    const fs::path dotted = folder("x.");
    folder("x");
    const struct {
        const char* name;
        std::string given;
        // Passed as the first field of the rules: true asks for the check of Windows names, false
        // leaves it out.
        bool underWine;
        std::string says;
    } cases[] = {
        {"a link to nothing", (work.path() / "dangling").string(), true,
         "the output folder " + (work.path() / "dangling").string() +
             " is a symbolic link to nothing: No such file or directory; give a folder, or remove the link"},
        {"a file", (work.path() / "file").string(), true, "is a file, not a folder: give an existing folder"},
        {"below a file", (work.path() / "file" / "out").string(), true, ": Not a directory"},
        {"trailing dot under Wine", dotted.string(), true,
         "the module under Wine cannot write into " + dotted.string() +
             " as it is named: the name \"x.\" ends in a dot, which Windows drops, so the module would write into "
             "another folder, \"x\"; rename the folder, or use --native"},
    };
    for (const auto& c : cases) {
        // The OutputFolder is a temporary, so even if a folder were wrongly accepted its lock
        // would be gone at the end of the statement and the next case would start clean.
        EXPECT_NE(refusal([&] { OutputFolder(c.given, {c.underWine}); }).find(c.says), std::string::npos) << c.name;
    }
    // Same folder as the last case with just the rule changed, which shows that the refusal came
    // from the name and not from the folder's state.
    EXPECT_EQ(refusal([&] { OutputFolder(dotted.string(), {false}); }), "") << "natively the name is fine";
}

// A folder under `parent` whose path is `length` bytes, made one folder at a
// time (past the system's limit for a path, it cannot be made in one call).
fs::path deepFolder(const fs::path& parent, std::size_t length) {
    fs::create_directories(parent);
    std::string path = parent.string();
    // From here on the work goes through descriptors. Each call gets one short name relative to an
    // open folder, so the system's limit on a whole path never applies to it.
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && path.size() < length) {
        // Names are cut at 200 bytes, under the 255 allowed for one name, and the last is
        // shortened to land on the wanted length, with 1 taken off for the slash. From a path of
        // 50 bytes to 300: a name of 200 gives 251, then 300 - 251 - 1 = 48 gives 251 + 1 + 48 =
        // 300.
        const std::string name(std::min<std::size_t>(200, length - path.size() - 1), 'd');
        // A failure of either call yields -1, which ends the loop and is reported after it.
        const int next =
            ::mkdirat(fd, name.c_str(), 0700) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        // The parent has been closed by now, so at most two descriptors are open at a time however
        // deep the folder goes.
        fd = next;
        path += "/" + name;
    }
    // Throws something other than OutputFolderError, so a folder that could not be prepared fails
    // the test even when this is called inside `refusal`.
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    ::close(fd);
    return path;
}

TEST_F(OutputFolderChecks, PathTooLongForTheSystemSaysSoWithTheSystemsText) {
    // 4,546 bytes is past the 4,095 the system takes, so the folder exists but cannot be reached
    // by its full path. The refusal therefore comes from the system's own error.
    const fs::path tooLong = deepFolder(work.path() / "a", 4546);
    const std::string says = refusal([&] { OutputFolder(tooLong.string(), {true}); });
    EXPECT_EQ(says, "cannot reach the output folder " + tooLong.string() +
                        ": File name too long (its path is 4,546 bytes; this system takes at most 4,095 for a path "
                        "and 255 for one name in it)");
    // Reached, but the capture's own files would pass the limit.
    const fs::path almost = deepFolder(work.path() / "b", 4040);
    // Here the path itself is within the limit, but 4,040 + 61 = 4,101 is over 4,095. The check
    // has to add the longest name below the folder; otherwise the run would fail later, while
    // writing.
    EXPECT_EQ(refusal([&] { OutputFolder(almost.string(), {false}); }),
              "the output folder's path is 4,040 bytes, and with the names of the capture's files "
              "(/.qbv-build-XXXXXX/retiring/strips/0001/capture-manifest.json is 61) it passes the 4,095 this system "
              "takes for a path: File name too long; give a folder with a shorter path: " +
                  almost.string());
    // 4,034 + 61 = 4,095, exactly the limit, so this one is taken.
    EXPECT_EQ(refusal([&] { OutputFolder(deepFolder(work.path() / "c", 4034).string(), {true}); }), "");
}

// The longest path taken leaves room for the longest name a run gives below
// it, the build folder's and the set-aside strip's included: one byte more is refused.
TEST_F(OutputFolderChecks, PathOneByteOverTheLongestTakenIsRefused) {
    // 4,034 is 4,095 less the 61 bytes of the longest name below the folder, and 4,035 is the
    // first length over it. If a longer name is ever written below the output folder, these two
    // numbers move down with it.
    const struct {
        std::size_t length;
        std::string says; // the start of the refusal; empty: taken
    } cases[] = {{4034, ""},
                 {4035, "the output folder's path is 4,035 bytes, and with the names of the capture's files"}};
    for (const auto& c : cases) {
        const fs::path out = deepFolder(work.path() / ("p" + std::to_string(c.length)), c.length);
        // The test means nothing if the helper misses the length by even one byte, so the length
        // is asserted before the folder is judged.
        ASSERT_EQ(out.string().size(), c.length);
        const std::string says = refusal([&] { OutputFolder(out.string(), {false}); });
        // For an accepted length the whole message must be empty. For a refused one just its
        // beginning is compared, since the rest repeats the long path.
        EXPECT_EQ(c.says.empty() ? says : says.substr(0, c.says.size()), c.says) << c.length << ": " << says;
    }
}

// A file system that counts no inodes (tmpfs with nr_inodes=0: f_files 0)
// has no limit on them, and is not refused for lacking them.
TEST_F(OutputFolderChecks, FileSystemThatCountsNoInodesIsNotRefusedForThem) {
    const TmpfsMount unlimited("size=1m,nr_inodes=0");
    // Mounting can be impossible where the tests run, so a failed mount skips the test with its
    // reason instead of failing it.
    if (!unlimited.mounted()) GTEST_SKIP() << unlimited.why();
    const OutputFolder out(unlimited.path().string(), {false});
    // Asks for few bytes and a million files. With a free count of 0 taken literally this would be
    // refused, so passing shows that a file system without a count is recognised.
    EXPECT_EQ(refusal([&] { out.checkRoom(1000, 1'000'000); }), "");
}

// In strips the capture holds its pixels twice, the strips' and the joined
// whole: a folder with room for them once is refused before the run.
TEST_F(OutputFolderChecks, FolderWithRoomForThePixelsOnceButNotTwiceIsRefusedInStrips) {
    // 4 MiB is 4,194,304 bytes, which lies between the need for the pixels once and the need for
    // them twice. That gap is what lets one folder give both answers.
    const TmpfsMount small("size=4m");
    if (!small.mounted()) GTEST_SKIP() << small.why();
    const OutputFolder out(small.path().string(), {false});
    constexpr std::uint64_t pixels = 600'000; // 3,000,000 bytes of pixel files once, 6,000,000 twice
    EXPECT_EQ(refusal([&] { out.checkRoom(capturetool::captureBytes(pixels, false), 6); }), "");
    // The same number of pixels with the strips flag set. The 6,004,096 bytes in the message are
    // the 6,000,000 of pixel files held twice and 4,096 more.
    EXPECT_NE(refusal([&] {
                  out.checkRoom(capturetool::captureBytes(pixels, true), 6);
              }).find("and the capture's files need 6,004,096"),
              std::string::npos);
}

// The room and the inodes are judged to the unit: as many as are free are
// taken, one more is refused.
TEST_F(OutputFolderChecks, RoomAndInodesAreJudgedToTheLastOne) {
    const TmpfsMount small("size=1m,nr_inodes=8");
    if (!small.mounted()) GTEST_SKIP() << small.why();
    const OutputFolder out(small.path().string(), {false});
    // Read after the OutputFolder is open and through its own descriptor, so the figures describe
    // the same file system, in the same state, as the one checkRoom judges.
    struct statvfs room {};
    ASSERT_EQ(::fstatvfs(out.descriptor(), &room), 0);
    // The blocks available are counted in units of f_frsize. One factor is widened to 64 bits
    // first, so the product cannot overflow where the system's types are narrower.
    const std::uint64_t bytes = std::uint64_t{room.f_bavail} * room.f_frsize;
    const std::uint64_t inodes = room.f_favail;
    // Each refused case goes over in one quantity by one and leaves the other exactly at its
    // limit, so the message shows which of the two checks refused it.
    const struct {
        std::uint64_t bytes;
        std::uint64_t files;
        const char* says; // empty: taken
    } cases[] = {
        {bytes, inodes, ""},
        {bytes + 1, inodes, " bytes free, and the capture's files need "},
        {bytes, inodes + 1, " free inodes (entries for files), and the capture makes "},
    };
    for (const auto& c : cases) {
        const std::string says = refusal([&] { out.checkRoom(c.bytes, c.files); });
        // Both kinds of case are reduced to one boolean: an accepted case wants an empty message,
        // a refused one wants its fragment found.
        EXPECT_EQ(std::string(c.says).empty() ? says.empty() : says.find(c.says) != std::string::npos, true)
            << c.bytes << " bytes, " << c.files << " files: " << says;
    }
}

TEST_F(OutputFolderChecks, ReadOnlyFolderIsRefusedWithTheSystemsText) {
    const TmpfsMount readOnly("ro");
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.why();
    // The folder exists and can be opened; what fails is writing to it. The refusal has to come on
    // opening, before a run spends time on a capture it cannot store.
    EXPECT_EQ(refusal([&] { OutputFolder(readOnly.path().string(), {false}); }),
              "the output folder " + readOnly.path().string() + " cannot be written: Read-only file system");
    // The same system error is found again from a failure message about the output, and comes back
    // as a suffix ready to be appended to that message.
    EXPECT_EQ(capturetool::outputFailureCause("Cannot create output", readOnly.path()),
              ": " + readOnly.path().string() + ": Read-only file system");
    // A failure that has nothing to do with the output gets no suffix, even though the folder is
    // still read-only; otherwise the user would be sent after the wrong cause.
    EXPECT_EQ(capturetool::outputFailureCause("Capture region invalid or too large", readOnly.path()), "");
}

TEST_F(OutputFolderChecks, FolderWithoutRoomOrInodesIsRefusedWithWhatItLacks) {
    const TmpfsMount small("size=1m,nr_inodes=8");
    if (!small.mounted()) GTEST_SKIP() << small.why();
    {
        // Kept in its own scope so that the lock is released at its end; the second OutputFolder
        // below opens the same folder and would be refused while this one lived.
        const OutputFolder out(small.path().string(), {false});
        EXPECT_FALSE(out.hasEarlierCapture());
        EXPECT_NO_THROW(out.checkRoom(500'000, 6));
        const std::string bytes = refusal([&] { out.checkRoom(5'000'000, 6); });
        // 1,048,576 is the full 1 MiB of the mount, so opening the folder and taking its lock has
        // used no space in it.
        EXPECT_NE(bytes.find("the output folder " + small.path().string() +
                             " has 1,048,576 bytes free, and the "
                             "capture's files need 5,000,000 (5.0 MB): "
                             "No space left on device"),
                  std::string::npos)
            << bytes;
        // The bytes asked for are few, so the mount's limit of 8 inodes is what refuses the 30
        // files.
        const std::string inodes = refusal([&] { out.checkRoom(1000, 30); });
        EXPECT_NE(inodes.find("free inodes (entries for files), and the capture makes 30: No space left on device"),
                  std::string::npos)
            << inodes;
    }
    // The capture is built beside an earlier one, whose files give nothing back until it has replaced them.
    writeText(small.path() / "source.rgba", std::string(600'000, 'e'));
    // Opened after the file is written: source.rgba alone is enough for the folder to count as
    // holding an earlier capture.
    const OutputFolder withEarlier(small.path().string(), {false});
    EXPECT_TRUE(withEarlier.hasEarlierCapture());
    // The same request passed on the empty mount. The earlier file now takes 600,000 of the
    // 1,048,576 bytes and leaves at most 448,576, less than the 500,000 needed, and its space is
    // not counted as available.
    const std::string beside = refusal([&] { withEarlier.checkRoom(500'000, 6); });
    EXPECT_NE(beside.find(" bytes free, and the capture's files need 500,000 (500.0 kB) (beside the earlier capture, "
                          "which stays until the new one has verified): No space left on device"),
              std::string::npos)
        << beside;
}

class EarlierCapture : public OutputFolderFixture {};

// What a capture in strips left: the whole's files, the pictures, the manifest and strips 0001 to 0003.
void writeEarlierCapture(const fs::path& out, int strips) {
    // These six names are what a capture may leave at the top of its folder. The tests below turn
    // single entries of this set into something else.
    for (const char* name : {"source.rgba", "selection.mask", "native-result.json", "capture-manifest.json",
                             "source.png", "selection.png"}) {
        writeText(out / name, std::string(100, 'e'));
    }
    for (int strip = 1; strip <= strips; ++strip) {
        // The number is padded by a fixed "000", so the names are right for up to nine strips.
        const fs::path folder = out / "strips" / ("000" + std::to_string(strip));
        // A strip holds just these three: no manifest and no pictures. A manifest inside a strip
        // folder is therefore foreign, though the same name is expected at the top.
        for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
            writeText(folder / name, std::string(10, 's'));
        }
    }
}

TEST_F(EarlierCapture, WhatIsNotACapturesIsRefusedBeforeAnythingGoesAndNoLinkIsFollowed) {
    // Stands for someone else's data, outside the output folder, that the links below lead to. Its
    // names match those of a capture, so a check that followed the links would find nothing odd.
    const fs::path outside = folder("outside");
    writeText(outside / "native-result.json", "theirs");
    writeText(outside / "0001" / "source.rgba", "theirs");
    const struct {
        const char* name;
        // Applied to a folder that already holds a complete earlier capture with strip 0001. Each
        // change adds one foreign thing, so the refusal can be put down to that alone.
        std::function<void(const fs::path&)> make;
        const char* says;
    } cases[] = {
        {"a link as the record",
         [&](const fs::path& out) {
             // The regular file has to go first, since a link cannot be made over an existing
             // name.
             fs::remove(out / "native-result.json");
             fs::create_symlink(outside / "native-result.json", out / "native-result.json");
         },
         "/native-result.json is a symbolic link, not what a capture writes, so this run would not replace it: move "
         "it away, or give another --out"},
        {"a link as a pixel file",
         [&](const fs::path& out) {
             fs::remove(out / "source.rgba");
             fs::create_symlink(outside / "native-result.json", out / "source.rgba");
         },
         "/source.rgba is a symbolic link, not what a capture writes, so this run would not replace it"},
        {"a folder as a picture",
         [](const fs::path& out) {
             fs::remove(out / "source.png");
             fs::create_directories(out / "source.png");
         },
         "/source.png is a folder, not what a capture writes"},
        {"a link as strips",
         [&](const fs::path& out) {
             // A folder with contents needs remove_all. The link that takes its place leads to a
             // folder holding "0001", so it would look like a real strips folder if it were
             // followed.
             fs::remove_all(out / "strips");
             fs::create_symlink(outside, out / "strips");
         },
         "/strips is a symbolic link, not what a capture writes"},
        {"a link as a strip",
         [&](const fs::path& out) {
             fs::create_directories(out / "strips");
             // The link is named 0002 because writeEarlierCapture has already made 0001; its
             // target holds a source.rgba, as a strip does.
             fs::create_symlink(outside / "0001", out / "strips" / "0002");
         },
         "/strips/0002 is a symbolic link, not what a capture writes"},
        {"a strip holding more", [](const fs::path& out) { writeText(out / "strips" / "0002" / "notes.txt", "mine"); },
         "/strips/0002 holds notes.txt (a file), which no capture writes, so this run would not replace that strip "
         "folder: move it away, or give another --out"},
        {"a strip holding a manifest",
         [](const fs::path& out) { writeText(out / "strips" / "0002" / "capture-manifest.json", "mine"); },
         "/strips/0002 holds capture-manifest.json (a file), which no capture writes"},
        {"strips holding more", [](const fs::path& out) { writeText(out / "strips" / "extra" / "keep", "mine"); },
         "/strips holds extra, which no capture writes, so this run would not replace that folder"},
        {"a strip holding a link",
         [&](const fs::path& out) {
             fs::create_directories(out / "strips" / "0002");
             fs::create_symlink(outside / "native-result.json", out / "strips" / "0002" / "native-result.json");
         },
         "/strips/0002 holds native-result.json (a symbolic link), which no capture writes"},
    };
    for (const auto& c : cases) {
        const fs::path out = folder(std::string("out ") + c.name);
        writeEarlierCapture(out, 1);
        c.make(out);
        // Taken after the change and before the folder is opened, so the comparison further down
        // covers just what opening it did.
        const auto before = listing(out);
        const std::string says = refusal([&] { OutputFolder(out.string(), {false}); });
        EXPECT_NE(says.find(c.says), std::string::npos) << c.name << "\n" << says;
        // A refusal has to come before the first removal: a folder that is half cleared and then
        // refused would have lost the earlier capture for nothing.
        EXPECT_EQ(listing(out), before) << c.name;
    }
    // Checked once after the whole table: what the links led to is still there, so no case
    // followed one and removed its target.
    EXPECT_EQ(listing(outside), (std::vector<std::string>{"0001", "0001/source.rgba", "native-result.json"}));
}

// A strip folder that is another file system's mount point is not the
// capture's to replace, whatever it holds.
TEST_F(EarlierCapture, StripFolderThatIsAMountPointIsRefused) {
    const fs::path out = folder("out");
    writeEarlierCapture(out, 2);
    // The mount hides the files that writeEarlierCapture put into strip 0002, which is why they
    // are written again below.
    const TmpfsMount mounted("size=64k", out / "strips" / "0002");
    if (!mounted.mounted()) GTEST_SKIP() << mounted.why();
    for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
        // With the same three names as a real strip, the contents give no reason to refuse. What
        // is left to object to is that the folder is a mount point.
        writeText(out / "strips" / "0002" / name, std::string(10, 's'));
    }
    const auto before = listing(out);
    EXPECT_NE(refusal([&] {
                  OutputFolder(out.string(), {false});
              }).find("/strips/0002 is a file system mounted there, not what a capture writes"),
              std::string::npos);
    EXPECT_EQ(listing(out), before);
}

// An input that is one of the capture's files would be replaced by the capture made of it.
TEST_F(EarlierCapture, InputThatIsACaptureFileOfTheFolderIsRefused) {
    // Opening the folder must succeed here, photo.png included: a foreign file beside the
    // capture's own does not block a run at the top level, unlike one inside a strip.
    const fs::path out = folder("out");
    writeEarlierCapture(out, 1);
    writeText(out / "photo.png", "mine");
    // Neither the link's name nor its folder hints at the capture; it is recognised by the file it
    // leads to.
    const fs::path link = folder("elsewhere") / "link.png";
    fs::create_symlink(out / "source.png", link);
    const OutputFolder output(out.string(), {false});
    // The accepted rows each miss one condition: photo.png is in the folder but is no capture's
    // file, and the source.png in "elsewhere" has the right name in another folder. The latter
    // does not exist, and that alone is no refusal here.
    const struct {
        fs::path input;
        bool refused;
    } cases[] = {
        {out / "source.png", true},
        {out / "selection.png", true},
        {out / "source.rgba", true},
        {out / "strips" / "0001" / "selection.mask", true},
        {link, true}, // a link into the folder is the file it leads to
        {out / "photo.png", false},
        {folder("elsewhere") / "source.png", false},
        {"", false}, // standard input
    };
    for (const auto& c : cases) {
        const std::string says = refusal([&] { output.checkInput(c.input, "image"); });
        // Both directions are checked, so a check that refused too much would fail as surely as
        // one that refused too little.
        EXPECT_EQ(!says.empty(), c.refused) << c.input << "\n" << says;
        if (c.refused) {
            EXPECT_NE(says.find(", which this capture replaces: copy it out of the folder first, or give another "
                                "--out"),
                      std::string::npos)
                << says;
        }
    }
}

// The OutputFolder is opened first and the path changed under it afterwards. checkStillInPlace
// then has to tell whether the path still leads to the folder that was opened, not merely whether
// some folder is there.
TEST_F(EarlierCapture, FolderRemovedRenamedOrReplacedDuringTheRunIsFound) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        // Null marks the case in which nothing may be reported.
        const char* says;
    } cases[] = {
        {"left alone", [](const fs::path&) {}, nullptr},
        {"removed", [](const fs::path& out) { fs::remove(out); }, " was removed or renamed during the run"},
        {"renamed", [](const fs::path& out) { fs::rename(out, out.string() + "-moved"); },
         " was removed or renamed during the run"},
        {"replaced by another folder",
         [](const fs::path& out) {
             // The old folder is moved aside and not deleted, so it keeps its inode and the new
             // folder cannot be given the same number, which would make the two hard to tell
             // apart.
             fs::rename(out, out.string() + "-old");
             fs::create_directory(out);
         },
         " was replaced during the run: it is another folder now"},
        {"replaced by a link to another",
         [this](const fs::path& out) {
             fs::rename(out, out.string() + "-old");
             fs::create_directory_symlink(folder("other"), out);
         },
         " was replaced during the run: it is another folder now"},
    };
    for (const auto& c : cases) {
        // Each case works in a folder of its own name, so what an earlier case moved or replaced
        // does not reach the next.
        const fs::path out = folder(std::string("out ") + c.name);
        const OutputFolder output(out.string(), {false});
        c.change(out);
        const std::string says = refusal([&] { output.checkStillInPlace(); });
        if (c.says == nullptr) {
            EXPECT_EQ(says, "") << c.name;
        } else {
            EXPECT_NE(says.find(out.string() + c.says), std::string::npos) << c.name << "\n" << says;
        }
    }
}

class OutputFolderLock : public OutputFolderFixture {};

// Whether /proc/locks lists a process blocked waiting for a lock on `folder`
// ("1: -> FLOCK  ADVISORY  WRITE 1234 fe:00:10953066 0 EOF").
bool someoneWaitsForLockOn(const fs::path& folder) {
    // The folder is looked up by device and inode, because /proc/locks gives those and no path.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "->" marks an entry that is waiting and not holding; without that test the first run's
        // own lock would match at once. FLOCK keeps out locks of other kinds on the same inode.
        if (line.find("->") == std::string::npos || line.find("FLOCK") == std::string::npos) continue;
        // These can share their names with the system's major and minor because glibc defines
        // those as macros that take an argument, which a name without a parenthesis does not
        // trigger.
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        std::istringstream fields(line);
        for (std::string field; fields >> field;) {
            // Of the fields in such a line, the one with device and inode has three numbers joined
            // by colons. A field such as "1234" stops after the first number and gives 1, not 3.
            // Major and minor are hexadecimal there, the inode is decimal: fe:00:10953066 gives
            // 254, 0 and 10953066.
            if (std::sscanf(field.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
                major == ::major(status.st_dev) && minor == ::minor(status.st_dev) &&
                inode == static_cast<unsigned long long>(status.st_ino)) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(OutputFolderLock, SecondRunIsRefusedNamingTheFirstAndWaitsWithWait) {
    const fs::path out = folder("out");
    // Held in an optional so that the other thread can end this run at a chosen moment with
    // reset(). Both runs live in one process, which works because an flock lock belongs to the
    // open file and not to the process; so the pid named below is the test's own.
    std::optional<OutputFolder> first(std::in_place, out.string(), OutputFolderRules{false});
    const std::string says = refusal([&] { OutputFolder(out.string(), {false}); });
    EXPECT_EQ(
        says.rfind("another capture into " + out.string() + " is running: pid " + std::to_string(::getpid()) + " (", 0),
        0u)
        << says;
    EXPECT_NE(says.find("), started 20"), std::string::npos) << says;
    EXPECT_NE(says.find("; wait for it with --wait, or give another --out"), std::string::npos) << says;

    std::string waited;
    // Also the way out of the polling loop: if the second run got in without waiting, nobody would
    // ever be seen blocked, and the thread would spin for ever without it.
    std::atomic<bool> acquired{false};
    std::atomic<bool> released{false};
    // The first run ends only once the second is blocked waiting for its lock.
    std::thread releasing([&] {
        while (!acquired && !someoneWaitsForLockOn(out)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Has to be set before reset(). The second run may go on the instant the lock is dropped,
        // and with the order reversed it could read false after a proper wait.
        released = true;
        first.reset();
    });
    {
        // Does not return until the lock is free. The second field of the rules asks for waiting,
        // and the third receives the text about whom it waits for.
        const OutputFolder second(out.string(), {false, true, [&](const std::string& line) { waited = line; }});
        acquired = true;
        EXPECT_TRUE(released) << "the second run took the lock while the first held it";
    }
    // The thread uses `first` and the flags by reference, so it has to be finished before they go
    // out of scope.
    releasing.join();
    EXPECT_EQ(waited.rfind("for the capture into this folder of pid " + std::to_string(::getpid()), 0), 0u) << waited;
    EXPECT_EQ(listing(out), std::vector<std::string>{}) << "the lock leaves nothing in the folder";
    // A lock whose run is gone is no lock: the kernel drops it with the process.
    EXPECT_EQ(refusal([&] { OutputFolder(out.string(), {false}); }), "");
}

TEST_F(OutputFolderLock, FreshFolderIsMadeUnderCapturesAndGoesWhenLeftEmpty) {
    fs::path made;
    {
        // "captures" does not exist yet, so fresh makes both it and the folder inside it.
        const OutputFolder fresh = OutputFolder::fresh(work.path(), true);
        made = fresh.path();
        EXPECT_EQ(made.parent_path(), work.path() / "captures");
        EXPECT_EQ(made.filename().string().rfind("capture-20", 0), 0u) << made;
        EXPECT_TRUE(fs::is_directory(made));
    }
    // The parent goes as well as the new folder, since this run made both and left both empty.
    EXPECT_FALSE(fs::exists(work.path() / "captures"));
    const fs::path bad = folder("bad|name");
    EXPECT_NE(refusal([&] { OutputFolder::fresh(bad, true); }).find("the name \"bad|name\" holds '|'"),
              std::string::npos);
    // The name is judged before anything is made, so the refusal leaves no empty "captures"
    // behind.
    EXPECT_FALSE(fs::exists(bad / "captures"));
}

// A second fresh folder in the same second gets "-2". Every name of the next
// seconds is taken beforehand, so the clock turning during the test changes nothing.
TEST_F(OutputFolderLock, SecondFreshFolderInTheSameSecondGetsTheNextNumber) {
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // Takes the plain name of this second and of the 29 that follow. Whichever of them the clock
    // shows when fresh is called, the unnumbered name is gone and the first free one ends in "-2".
    for (std::time_t second = now; second < now + 30; ++second) {
        std::tm local{};
        localtime_r(&second, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "capture-%Y%m%d-%H%M%S", &local);
        taken.emplace_back(stamp);
        fs::create_directories(work.path() / "captures" / stamp);
    }
    // Both objects stay alive to the end of the test. An empty folder made by a run goes with its
    // object, so dropping the first would free its number for the second.
    const OutputFolder first = OutputFolder::fresh(work.path(), false);
    const OutputFolder second = OutputFolder::fresh(work.path(), false);
    const std::string name = first.path().filename().string();
    ASSERT_GE(name.size(), 2u);
    EXPECT_EQ(name.substr(name.size() - 2), "-2");
    const std::string stamp = name.substr(0, name.size() - 2);
    // What remains without the suffix must be one of the names taken above, which shows that the
    // number was appended to the time and replaced no part of it.
    EXPECT_NE(std::find(taken.begin(), taken.end(), stamp), taken.end()) << name;
    // The second: "-3" in that second, else "-2" of a later one.
    const std::string next = second.path().filename().string();
    const bool sameSecond = next == stamp + "-3";
    // Comparing as text is enough to show that the name is later, because the date and time have a
    // fixed width and run from year to second.
    const bool laterSecond = next.size() > 2 && next.substr(next.size() - 2) == "-2" && next > name &&
                             std::find(taken.begin(), taken.end(), next.substr(0, next.size() - 2)) != taken.end();
    EXPECT_TRUE(sameSecond || laterSecond) << next;
}

} // namespace

namespace {

TEST_F(OutputFolderChecks, MissingFolderIsMadeWithItsParentsAndGoesAgainWhenLeftEmpty) {
    folder("kept");
    const fs::path deep = work.path() / "kept" / "a" / "b";
    {
        const OutputFolder made(deep.string(), {false});
        EXPECT_TRUE(fs::is_directory(deep));
        // The folders come outermost first, and "kept" is not among them because it was there
        // already. This list is what separates folders the run may remove from those it must
        // leave.
        EXPECT_EQ(made.created(), (std::vector<fs::path>{work.path() / "kept" / "a", deep}));
    }
    EXPECT_FALSE(fs::exists(work.path() / "kept" / "a")) << "made by the run, left empty: removed";
    EXPECT_TRUE(fs::is_directory(work.path() / "kept")) << "there before the run: kept";
    {
        // The same path is missing again, so both folders are made a second time; the difference
        // this time is the file left inside.
        const OutputFolder made(deep.string(), {false});
        writeText(deep / "source.rgba", "x");
    }
    EXPECT_TRUE(fs::exists(deep / "source.rgba")) << "what the run left keeps its folder";
    // An existing folder, even an empty one, is never removed.
    const fs::path empty = folder("empty");
    { const OutputFolder taken(empty.string(), {false}); }
    // Being empty is not enough for removal: the run must also have made the folder.
    EXPECT_TRUE(fs::is_directory(empty));
}

TEST_F(OutputFolderChecks, MissingFolderThatCannotBeMadeLeavesNothing) {
    folder("locked");
    ::chmod((work.path() / "locked").c_str(), 0500);
    // Two levels are missing below the locked folder, so the message has to name the one that
    // failed, "a", besides the folder that was asked for.
    const fs::path inside = work.path() / "locked" / "a" / "b";
    const std::string says = refusal([&] { OutputFolder(inside.string(), {false}); });
    ::chmod((work.path() / "locked").c_str(), 0700);
    // Root is not held back by the folder's mode, so for it the folder can be made and there is no
    // refusal to compare.
    if (::geteuid() != 0) {
        EXPECT_EQ(says, "cannot create the output folder " + inside.string() + ": " +
                            (work.path() / "locked" / "a").string() + ": Permission denied");
    }
    // A name Windows would change is refused before anything is made.
    const fs::path dotted = work.path() / "new." / "out";
    // The bad name is that of a missing parent, while "out" itself is fine, so the check has to
    // cover the folders that would be made on the way.
    EXPECT_NE(refusal([&] { OutputFolder(dotted.string(), {true}); }).find("ends in a dot"), std::string::npos);
    EXPECT_FALSE(fs::exists(work.path() / "new."));
}

} // namespace
