// The scratch folder of a capture: in the first folder with room for the
// document file, named with its cause when none has room, and removed at the
// next start when its run was killed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TempDirectory.h"
#include "tests/tools/TmpfsMount.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using capturetool::ScratchCandidates;
using capturetool::ScratchFolder;
using capturetool::ScratchFolderError;

// Makes scratch folders under prepared parents and checks which parent is taken, what is said of
// those passed over, and what is swept at the next start. A ScratchFolder owns its folder, so
// path(), note() and swept() are read while it lives, and the disk is looked at again after its
// scope. refusal() gives the text of the error thrown, or an empty text when the folder could be
// made, so that both outcomes compare as strings. Small tmpfs mounts serve as parents without
// room; a test that cannot mount them is skipped.
std::string refusal(const ScratchCandidates& candidates, std::uint64_t bytes) {
    try {
        const ScratchFolder scratch(candidates, bytes, {});
    } catch (const ScratchFolderError& error) {
        return error.what();
    }
    return {};
}

TEST(ScratchFolder, FirstCandidateWithRoomIsTakenAndTheLineSaysWhyNotTheFirst) {
    const TmpfsMount small("size=4m");
    if (!small.mounted()) GTEST_SKIP() << small.why();
    const TempDirectory disk;
    fs::path made;
    {
        // The room asked for is the document's 8,000,000 bytes and 1,048,576 for the host
        // program's streams, 9,048,576 in all. The mount has 4,194,304, so 4,854,272 are lacking.
        // The block around this ends the folder's life before the check that it is gone.
        const ScratchFolder scratch({{small.path(), disk.path()}, false}, 8'000'000, {});
        made = scratch.path();
        EXPECT_EQ(made.parent_path(), disk.path());
        EXPECT_EQ(scratch.note(), "in " + disk.path().string() + ", since " + small.path().string() +
                                      " lacks 4,854,272 bytes: 4.2 MB free, No space left on device");
        // Equality over all the permission bits: the owner has every right, and group and others
        // have none.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_regular_file(made / "run.lock"));
    }
    EXPECT_FALSE(fs::exists(made)) << "removed with the run";
    // The same two parents with a small document: the first has room now, so there is nothing to
    // note.
    const ScratchFolder roomy({{small.path(), disk.path()}, false}, 1000, {});
    EXPECT_EQ(roomy.path().parent_path(), small.path());
    EXPECT_EQ(roomy.note(), "");
}

TEST(ScratchFolder, NowhereWithRoomNamesEachFoldersLackAndTmpdir) {
    const TmpfsMount full("size=1m");
    // Plenty of bytes but few inodes, so that only the entries can run out. The mount's own root
    // takes one of the three, which leaves the 2 in the message.
    const TmpfsMount noInodes("size=64m,nr_inodes=3");
    const TmpfsMount readOnly("ro");
    if (!full.mounted()) GTEST_SKIP() << full.why();
    const std::string three = refusal({{full.path(), noInodes.path(), readOnly.path()}, false}, 4'000'000);
    EXPECT_EQ(three, "no folder has room for the document file of 4.0 MB (4,000,000 bytes, and 1.0 MB for the host "
                     "program's streams): " +
                         full.path().string() + " lacks 4,000,000 bytes: 1.0 MB free, No space left on device; " +
                         noInodes.path().string() +
                         " has 2 free inodes (entries for files), too few: No space left on device; " +
                         readOnly.path().string() +
                         " cannot be used: Read-only file system; set TMPDIR to a folder with room "
                         "(TMPDIR=/path/with/room qbv-capture ...)");
    // The second field is true for a folder that came from TMPDIR: the message then names it as
    // TMPDIR=... and also advises freeing room there.
    const std::string chosen = refusal({{full.path()}, true}, 4'000'000);
    EXPECT_EQ(chosen.rfind("no folder has room for the document file of 4.0 MB", 0), 0u) << chosen;
    EXPECT_NE(chosen.find(": TMPDIR=" + full.path().string() + " lacks 4,000,000 bytes: 1.0 MB free"),
              std::string::npos)
        << chosen;
    EXPECT_NE(chosen.find("; free room there, or set TMPDIR to a folder with room"), std::string::npos) << chosen;
    const TempDirectory parent;
    // Linux allows '|' in a name and Windows does not. Only 10 bytes are asked for below, so room
    // cannot be the cause of the refusal.
    const fs::path bad = parent.path() / "a|b";
    fs::create_directories(bad);
    const std::string unnamed = refusal({{bad}, true, true}, 10);
    EXPECT_NE(unnamed.find("TMPDIR=" + bad.string() +
                           " cannot be named by Windows as it is, and the host program under Wine reads from there: "
                           "the name \"a|b\" holds '|'"),
              std::string::npos)
        << unnamed;
    EXPECT_EQ(refusal({{bad}, true, false}, 10), "") << "natively the name is fine";
    const std::string missing = refusal({{"/no/such/folder"}, true}, 10);
    EXPECT_NE(missing.find("TMPDIR=/no/such/folder cannot be used: No such file or directory"), std::string::npos)
        << missing;
}

// A folder as a run makes its scratch folder: mode 0700.
void makePrivate(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(ScratchFolder, FoldersOfRunsThatAreGoneAreSweptAndLiveOnesKept) {
    const TempDirectory parent;
    const TempDirectory elsewhere;
    std::ofstream(elsewhere.path() / "keep") << "x";
    // A killed run's folder: its lock file is there and nobody holds it.
    const fs::path stale = parent.path() / "qbv-capture-killed";
    makePrivate(stale);
    std::ofstream(stale / "run.lock") << "";
    std::ofstream(stale / "document.qbvdoc") << std::string(1000, 'd');
    fs::create_symlink(elsewhere.path(), stale / "link");
    // A folder being made (no lock file yet), a link by the name, and a folder of another name.
    makePrivate(parent.path() / "qbv-capture-making");
    fs::create_symlink(elsewhere.path(), parent.path() / "qbv-capture-link");
    fs::create_directories(parent.path() / "other");
    std::ofstream(parent.path() / "other" / "run.lock") << "";
    // A FIFO as run.lock would block an open that waits for a writer; a link as run.lock is no lock of ours.
    makePrivate(parent.path() / "qbv-capture-fifo00");
    ASSERT_EQ(::mkfifo((parent.path() / "qbv-capture-fifo00" / "run.lock").c_str(), 0600), 0);
    makePrivate(parent.path() / "qbv-capture-linked");
    std::ofstream(elsewhere.path() / "lock") << "";
    fs::create_symlink(elsewhere.path() / "lock", parent.path() / "qbv-capture-linked" / "run.lock");
    // Folders of the user's own by a like name, with an unlocked run.lock: not what mkdtemp made for a run.
    for (const auto& [name, mode] : {std::pair<const char*, fs::perms>{"qbv-capture-notes1", fs::perms(0755)},
                                     {"qbv-capture-notes", fs::perms::owner_all},
                                     {"qbv-capture-notes-of-mine", fs::perms::owner_all}}) {
        fs::create_directories(parent.path() / name);
        std::ofstream(parent.path() / name / "run.lock") << "";
        std::ofstream(parent.path() / name / "notes.txt") << "mine";
        fs::permissions(parent.path() / name, mode);
    }

    const ScratchFolder alive({{parent.path()}, true}, 10, {});
    const ScratchFolder next({{parent.path()}, true}, 10, {parent.path()});
    EXPECT_EQ(next.swept(), "the scratch folder of a run that is gone: " + stale.string());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive.path() / "run.lock")) << "a live run's folder is kept";
    EXPECT_TRUE(fs::exists(parent.path() / "qbv-capture-making"));
    EXPECT_TRUE(fs::is_symlink(parent.path() / "qbv-capture-link"));
    EXPECT_TRUE(fs::exists(parent.path() / "other"));
    EXPECT_TRUE(fs::exists(parent.path() / "qbv-capture-fifo00" / "run.lock"));
    EXPECT_TRUE(fs::exists(parent.path() / "qbv-capture-linked"));
    for (const char* name : {"qbv-capture-notes1", "qbv-capture-notes", "qbv-capture-notes-of-mine"}) {
        EXPECT_TRUE(fs::exists(parent.path() / name / "notes.txt")) << name << " is the user's own";
    }
    EXPECT_TRUE(fs::exists(elsewhere.path() / "keep")) << "no link was followed";
    EXPECT_EQ(capturetool::sweepStaleScratchFolders({parent.path()}), std::vector<fs::path>{});
}

// A stale folder of another user's run is theirs to sweep: a folder or a
// lock file owned by another user is left as it is.
TEST(ScratchFolder, StaleFolderOfAnotherUserIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: no folder of another user can be made";
    const TempDirectory parent;
    const struct {
        const char* name;
        bool folderTheirs;
        bool lockTheirs;
    } cases[] = {{"qbv-capture-Theirs", true, false}, {"qbv-capture-Lock01", false, true}};
    for (const auto& c : cases) {
        // Named and made as a run makes its folder, so that only the owner tells it apart.
        const fs::path folder = parent.path() / c.name;
        makePrivate(folder);
        std::ofstream(folder / "run.lock") << "";
        std::ofstream(folder / "document.qbvdoc") << "d";
        if (c.folderTheirs) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        if (c.lockTheirs) {
            ASSERT_EQ(::chown((folder / "run.lock").c_str(), 65534, 65534), 0);
        }
    }
    EXPECT_EQ(capturetool::sweepStaleScratchFolders({parent.path()}), std::vector<fs::path>{});
    for (const auto& c : cases) {
        EXPECT_TRUE(fs::exists(parent.path() / c.name / "document.qbvdoc")) << c.name;
    }
}

// A file system that counts no inodes (f_files 0) has no lack of them.
TEST(ScratchFolder, FileSystemThatCountsNoInodesIsTaken) {
    const TmpfsMount unlimited("size=2m,nr_inodes=0");
    if (!unlimited.mounted()) GTEST_SKIP() << unlimited.why();
    EXPECT_EQ(refusal({{unlimited.path()}, true}, 10), "");
}

TEST(ScratchFolder, DocumentFileBytesAreTheEncodedDocumentsSize) {
    document::ImageDocument doc;
    // 3 rows of 5 columns, hence the 15 samples of each plane below.
    doc.bounds = {0, 0, 3, 5}; // top, left, bottom, right
    doc.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    doc.colourPlanes.assign(3, std::vector<std::uint8_t>(15, 7));
    // Transparency, selection and profile are filled as well, so that a part missing from the
    // reckoned size would show.
    doc.transparency = std::vector<std::uint8_t>(15, 255);
    doc.selection = std::vector<std::uint8_t>(15, 1);
    doc.icc = std::vector<std::uint8_t>(200, 9);
    EXPECT_EQ(capturetool::documentFileBytes(doc), document::encodeDocument(doc).size());
}

} // namespace
