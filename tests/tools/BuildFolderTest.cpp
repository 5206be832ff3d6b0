// The folder a run builds its capture in, inside the output folder, and the
// swap that puts the capture in place of the earlier one: what the output
// folder holds afterwards, a step that fails, files the module did not make
// new, and the sweep's care with what is not a build folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/TempDirectory.h"
#include "tests/tools/TmpfsMount.h"
#include "tools/capture-tool/BuildFolder.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using capturetool::BuildFolder;
using capturetool::BuildFolderError;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every file and folder below `folder`, relative, with a file's bytes ("/" for a folder).
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory() && !entry.is_symlink()) {
            found[name] = "/";
        } else {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            found[name] = bytes.str();
        }
    }
    return found;
}

// A capture's files, each holding `tag` and its name: one piece, or `strips` strips; pictures and a manifest.
void writeCapture(const fs::path& folder, const std::string& tag, int strips, bool pictures) {
    std::vector<std::string> names{"source.rgba", "selection.mask", "native-result.json", "capture-manifest.json"};
    if (pictures) names.insert(names.end(), {"source.png", "selection.png"});
    for (int strip = 1; strip <= strips; ++strip) {
        for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
            names.push_back("strips/000" + std::to_string(strip) + "/" + name);
        }
    }
    for (const auto& name : names) writeText(folder / name, tag + " " + name);
}

class BuildFolderFixture : public testing::Test {
protected:
    fs::path out() const { return work.path() / "out"; }
    toolcommon::UniqueDescriptor openOut() {
        fs::create_directories(out());
        return toolcommon::UniqueDescriptor(::open(out().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // The build folders in OUT.
    std::vector<std::string> builds() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(out())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(verify::buildFolderPrefix, 0) == 0) found.push_back(name);
        }
        return found;
    }
    TempDirectory work;
};

TEST_F(BuildFolderFixture, SwapPutsTheNewCaptureInPlaceOfTheEarlierWholeAndLeavesTheRest) {
    const struct {
        const char* name;
        int earlierStrips; // -1: no earlier capture
        bool earlierPictures;
        bool earlierLog; // of a run that failed
        int newStrips;
        bool newPictures;
    } cases[] = {
        {"one piece over strips", 3, true, true, 0, true},
        {"strips over one piece", 0, true, false, 2, false},
        {"without pictures over pictures", 0, true, false, 0, false},
        {"into a folder without a capture", -1, false, false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        const auto fd = openOut();
        if (c.earlierStrips >= 0) writeCapture(out(), "earlier", c.earlierStrips, c.earlierPictures);
        if (c.earlierLog) writeText(out() / "host-program.log", "earlier log");
        writeText(out() / "notes.txt", "mine");
        writeText(out() / "keep" / "source.rgba", "mine, in a folder of its own");
        const auto others = contents(out());
        std::map<std::string, std::string> built;
        {
            BuildFolder build(fd.get(), out());
            EXPECT_EQ(build.shownPath().parent_path(), out());
            struct stat status {};
            ASSERT_EQ(::stat(build.path().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            writeCapture(build.path(), "new", c.newStrips, c.newPictures);
            built = contents(build.path());
            build.replaceEarlierCapture();
        }
        auto expected = built;
        for (const auto& [name, bytes] : others) {
            if (name == "notes.txt" || name.rfind("keep", 0) == 0) expected[name] = bytes;
        }
        EXPECT_EQ(contents(out()), expected);
        EXPECT_TRUE(builds().empty());
    }
}

// A step that fails puts back what went aside: the earlier capture is as it was, byte for byte.
TEST_F(BuildFolderFixture, StepThatFailsLeavesTheEarlierCaptureAsItWas) {
    const auto fd = openOut();
    writeCapture(out(), "earlier", 0, true);
    // A file system mounted on strips/ cannot be renamed: the swap stops as it sets it aside.
    const TmpfsMount mounted("size=1m", out() / "strips");
    if (!mounted.mounted()) GTEST_SKIP() << mounted.why();
    writeText(out() / "strips" / "0001" / "source.rgba", "earlier strip");
    const auto before = contents(out());
    {
        BuildFolder build(fd.get(), out());
        writeCapture(build.path(), "new", 0, false);
        try {
            build.replaceEarlierCapture();
            ADD_FAILURE() << "the swap did not fail";
        } catch (const BuildFolderError& error) {
            const std::string says = error.what();
            EXPECT_NE(says.find("cannot move the earlier capture's " + (out() / "strips").string() +
                                " aside: Device or resource busy; the capture was not put in place of the earlier "
                                "one, which is as it was"),
                      std::string::npos)
                << says;
        }
    }
    EXPECT_EQ(contents(out()), before);
    EXPECT_TRUE(builds().empty());
}

TEST_F(BuildFolderFixture, FilesNotMadeNewAreRefusedBeforeAnythingOfThemIsRead) {
    const auto fd = openOut();
    writeText(work.path() / "outside.txt", "theirs");
    BuildFolder build(fd.get(), out());
    writeText(build.path() / "plain", "made here");
    fs::create_symlink(work.path() / "outside.txt", build.path() / "link");
    fs::create_hard_link(work.path() / "outside.txt", build.path() / "hard");
    fs::create_directory(build.path() / "folder");
    ::mkfifo((build.path() / "fifo").c_str(), 0600);
    const struct {
        const char* file;
        const char* says; // nullptr: taken
    } cases[] = {
        {"plain", nullptr},
        {"link", " is a symbolic link, not a file made new for this capture, so none of it is used"},
        {"hard", " is a file of 2 links, which another name shares"},
        {"folder", " is not a plain file"},
        {"fifo", " is not a plain file"},
        {"missing", "cannot look at "},
    };
    for (const auto& c : cases) {
        std::string says;
        try {
            build.checkMadeNew({c.file});
        } catch (const BuildFolderError& error) {
            says = error.what();
        }
        if (c.says == nullptr) {
            EXPECT_EQ(says, "") << c.file;
        } else {
            EXPECT_NE(says.find(c.says), std::string::npos) << c.file << "\n" << says;
        }
    }
    std::ifstream outside(work.path() / "outside.txt");
    std::string text;
    std::getline(outside, text);
    EXPECT_EQ(text, "theirs");
}

// The sweep takes only folders of this user's runs; a FIFO or a link by such a name is left, unopened, and
// a folder of the user's own by a like name keeps its files.
TEST_F(BuildFolderFixture, SweepLeavesWhatIsNotABuildFolderUnopened) {
    const auto fd = openOut();
    const std::string prefix = verify::buildFolderPrefix;
    ASSERT_EQ(::mkfifo((out() / (prefix + "fifo")).c_str(), 0600), 0);
    writeText(work.path() / "elsewhere" / "theirs", "theirs");
    fs::create_directory_symlink(work.path() / "elsewhere", out() / (prefix + "link"));
    writeText(out() / (prefix + "file"), "a file");
    writeText(out() / (prefix + "Stale1") / "source.rgba", "left by a killed run");
    fs::permissions(out() / (prefix + "Stale1"), fs::perms::owner_all); // as a run makes it
    // Folders of the user's own by a like name: not of the name or mode a run gives its build folder.
    for (const auto& [name, mode] : {std::pair<std::string, fs::perms>{prefix + "notes", fs::perms::owner_all},
                                     {prefix + "Notes1", fs::perms(0755)}}) {
        writeText(out() / name / "notes.txt", "mine");
        fs::permissions(out() / name, mode);
    }
    const capturetool::SweptBuilds swept = capturetool::sweepBuildFolders(fd.get(), out());
    EXPECT_EQ(swept.swept, "the build folder of a run that is gone: " + (out() / (prefix + "Stale1")).string());
    EXPECT_EQ(swept.restored, "");
    EXPECT_EQ(builds().size(), 5u);
    EXPECT_FALSE(fs::exists(out() / (prefix + "Stale1")));
    EXPECT_EQ(readText(out() / (prefix + "notes") / "notes.txt"), "mine");
    EXPECT_EQ(readText(out() / (prefix + "Notes1") / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(work.path() / "elsewhere" / "theirs"));
}

// A stale build folder of another user's run is theirs; one with a file
// system mounted inside is removed around it, never into it.
TEST_F(BuildFolderFixture, SweepLeavesAnotherUsersBuildFolderAndWhatIsMountedInOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: no folder of another user can be made, nor a mount";
    const auto fd = openOut();
    const std::string prefix = verify::buildFolderPrefix;
    // Each named and made as a run makes its build folder (mode 0700), so that only the owner
    // or the mount tells it apart.
    writeText(out() / (prefix + "theirs") / "source.rgba", "another user's");
    fs::permissions(out() / (prefix + "theirs"), fs::perms::owner_all);
    ASSERT_EQ(::chown((out() / (prefix + "theirs")).c_str(), 65534, 65534), 0);
    fs::create_directories(out() / (prefix + "Mount1") / "strips");
    fs::permissions(out() / (prefix + "Mount1"), fs::perms::owner_all);
    const TmpfsMount mounted("size=64k", out() / (prefix + "Mount1") / "strips");
    if (!mounted.mounted()) GTEST_SKIP() << mounted.why();
    writeText(mounted.path() / "0001" / "source.rgba", "on the mount");
    capturetool::sweepBuildFolders(fd.get(), out());
    EXPECT_TRUE(fs::exists(out() / (prefix + "theirs") / "source.rgba"));
    EXPECT_TRUE(fs::exists(mounted.path() / "0001" / "source.rgba")) << "the sweep removed what was mounted there";
}

// qbv-verify never takes a build folder for a capture, even a whole one.
TEST_F(BuildFolderFixture, VerifyNeverTakesABuildFolderForACapture) {
    const auto fd = openOut();
    BuildFolder build(fd.get(), out());
    writeCapture(build.path(), "new", 0, false);
    for (const fs::path& named : {build.path(), fs::path(build.path().string() + "/")}) {
        const verify::CaptureVerdict verdict = verify::verifyCaptureFolder(named);
        EXPECT_FALSE(verdict.consistent);
        ASSERT_EQ(verdict.problems.size(), 1u);
        EXPECT_EQ(verdict.problems[0].rfind("this is the private folder in which a qbv-capture run builds its "
                                            "capture, never a capture",
                                            0),
                  0u);
    }
}

} // namespace
