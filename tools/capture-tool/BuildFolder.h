// The private folder inside the output folder in which a run builds its
// capture, and the swap that puts a capture that verified in place of the
// earlier one.
//
// The folder, OUT/.qbv-build-XXXXXX (mode 0700, a name no capture uses), is
// made relative to OUT's descriptor, which the run holds (and locks) from
// its start; the module, the join, the pictures and the manifest write into
// it, and nothing of the run is written into OUT itself. Once the capture
// there verified, the swap moves it into OUT by renames relative to the two
// descriptors, in steps that a later run can tell apart from what is on the
// disk:
//
//   1. the earlier capture's names go into BUILD/retiring: its manifest
//      first, then its record (from here OUT holds no record: no capture),
//      then its other files and strips/ and an old host-program.log;
//   2. BUILD/retiring is renamed BUILD/earlier: the earlier capture is
//      wholly aside;
//   3. the new capture's strips/, pixel files and pictures go into OUT, then
//      its record, then, last, its manifest: the commit, after which OUT
//      holds the new capture whole;
//   4. BUILD goes, with the earlier capture's files in it.
//
// A failure or an interruption before the commit puts the earlier capture
// back (restoreEarlierCapture); after a SIGKILL, the next run into OUT does
// that as it starts (sweepBuildFolders), before anything else.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

// The names of a capture at the top of its folder, in the order the swap
// takes the earlier capture's aside; the new capture's go in the reverse
// order (host-program.log aside, which no capture that verified has).
inline constexpr auto captureNames =
    capturefolder::namesOf<capturefolder::FileRole::manifest, capturefolder::FileRole::record,
                           capturefolder::FileRole::pixels, capturefolder::FileRole::picture,
                           capturefolder::FileRole::strips, capturefolder::FileRole::hostLog>();

// The folder or a step of the swap failed; the message names the file and
// the system's reason, and what became of the earlier capture.
class BuildFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BuildFolder {
public:
    // Makes the folder in the output folder open as `out` (its path
    // `outPath`, for the module and the messages). Throws BuildFolderError.
    BuildFolder(int out, std::filesystem::path outPath);
    // Removes the folder with all it holds, putting the earlier capture back
    // first when a swap had begun and not committed.
    ~BuildFolder();
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;

    // The path by which the run, the host program and the module read and
    // write in the folder: /proc/PID/fd/N, the descriptor this run holds, so
    // that the folder renamed or swapped for another in OUT while the run
    // goes cannot lead a write elsewhere (everything below it is in this
    // private folder). OUT/.qbv-build-XXXXXX itself where /proc cannot be had.
    [[nodiscard]] const std::filesystem::path& path() const { return heldPath_; }
    // Its name in OUT, OUT/.qbv-build-XXXXXX, for messages.
    [[nodiscard]] const std::filesystem::path& shownPath() const { return path_; }

    // Refuses, naming it, a file of the capture (a path relative to the
    // folder) that is not a regular file of one link: a symbolic link, a
    // folder, a hard link of a file elsewhere. Throws BuildFolderError.
    void checkMadeNew(const std::vector<std::string>& files) const;

    // Moves the host program's log, when the folder holds one, into OUT as
    // host-program.log; false when there was none or it could not be moved.
    bool keepHostLog();

    // The swap above. Throws BuildFolderError when a step fails, after the
    // earlier capture was put back; its message says so.
    void replaceEarlierCapture();
    // After a swap that failed: whether the earlier capture, or part of it,
    // stays aside in the folder (OUT could not be written to put it back).
    [[nodiscard]] bool earlierCaptureAside() const { return earlierAside_; }

private:
    void remove(bool forGood);

    int out_;
    std::filesystem::path outPath_;
    std::string name_;
    std::filesystem::path path_;
    toolcommon::UniqueDescriptor folder_;
    std::filesystem::path heldPath_;
    std::mutex mutex_; // each step of the swap and the removal, against an interruption's
    bool removed_ = false;
    bool earlierAside_ = false;
    std::unique_ptr<ActionOnInterrupt> onInterrupt_;
};

// What sweepBuildFolders did, each a line (empty when nothing).
struct SweptBuilds {
    std::string swept;    // the build folders of runs that are gone
    std::string restored; // an earlier capture put back from one of them
};

// Removes every build folder in the output folder open as `out`, which this
// run has locked (so no run that lives has one there), after putting back an
// earlier capture that a swap stopped by SIGKILL had moved aside.
SweptBuilds sweepBuildFolders(int out, const std::filesystem::path& outPath);

// Puts back into `out` the earlier capture that the build folder open as
// `build` holds aside, unless the swap had committed. Never throws; what
// cannot be moved back (a name taken in OUT meanwhile) stays aside.
struct RestoreOutcome {
    bool putBack = false;   // something was put back
    bool leftAside = false; // something could not be, and stays in the build folder
};
RestoreOutcome restoreEarlierCapture(int out, int build);

// Removes `name` in the folder open as `parent` with all it holds, by
// descriptors: no symbolic link is followed and no other file system is
// entered. Never throws; false when something stayed.
bool removeTreeAt(int parent, const std::string& name);

} // namespace capturetool
