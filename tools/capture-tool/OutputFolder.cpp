/*
 * Takes the folder a capture goes into and keeps it open for the object's life. A given folder is
 * made where missing, then resolved, checked, opened, locked and swept, in that order, before it
 * is asked for an earlier capture. A fresh one is made under a time stamp and opened, without lock
 * or sweep. Later checks compare against the resolved path and the open descriptor, and the
 * destructor removes the folders made here that stayed empty.
 */
#include "tools/capture-tool/OutputFolder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/BuildFolder.h"
#include "tools/capture-tool/EarlierCapture.h"
#include "tools/capture-tool/FolderLock.h"
#include "tools/capture-tool/FolderRoom.h"
#include "tools/capture-tool/MissingFolders.h"
#include "tools/capture-tool/OutputFolderChecks.h"
#include "tools/capture-tool/WindowsNames.h"
#include "tools/common/Thousands.h"

namespace fs = std::filesystem;

namespace capturetool {

namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

// The folder `given` (--out) as it is on the disk, symbolic links resolved:
// refuses what is missing, cannot be reached or is no folder. Throws
// OutputFolderError.
fs::path resolveGiven(const std::string& given) {
    struct stat status {};
    if (::stat(given.c_str(), &status) != 0) {
        // Saved because the lstat below may set errno anew.
        const int error = errno;
        if (error == ENOENT) {
            // stat follows links and lstat does not: when the first finds nothing and the second
            // succeeds, the link is there and its target is not.
            throw OutputFolderError(::lstat(given.c_str(), &status) == 0
                                        ? "the output folder " + given + " is a symbolic link to nothing: " +
                                              systemText(error) + "; give a folder, or remove the link"
                                        : "the output folder does not exist: " + given);
        }
        std::string text = "cannot reach the output folder " + given + ": " + systemText(error);
        if (error == ENAMETOOLONG) {
            // PATH_MAX counts the closing null, so Linux's 4096 leaves 4095 bytes for the path
            // itself.
            text += " (its path is " + toolcommon::withThousands(given.size()) + " bytes; this system takes at most " +
                    toolcommon::withThousands(PATH_MAX - 1) + " for a path and " + std::to_string(NAME_MAX) +
                    " for one name in it)";
        }
        throw OutputFolderError(text);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw OutputFolderError("--out " + given + " is a file, not a folder: give an existing folder");
    }
    std::error_code error;
    // With links resolved, this path can be compared part by part with the resolved input in
    // checkInput.
    fs::path path = fs::canonical(given, error);
    if (error) throw OutputFolderError("cannot resolve the output folder " + given + ": " + error.message());
    return path;
}

} // namespace

OutputFolder::OutputFolder(const std::string& given, const OutputFolderRules& rules) {
    struct stat status {};
    // By lstat a link to nothing counts as there, so no folder is made for it and resolveGiven
    // refuses it in its own words.
    if (::lstat(given.c_str(), &status) != 0 && errno == ENOENT) {
        if (rules.underWine) {
            std::error_code error;
            const fs::path absolute = fs::absolute(given, error);
            // Asked before anything is made, so a name Windows cannot take leaves no folders
            // behind. The absolute path is judged, as a parent's name can be the trouble; if it
            // cannot be had, `given` stands in.
            if (const std::string problem = windowsNameProblem(error ? given : absolute.string()); !problem.empty()) {
                throw OutputFolderError("the module under Wine cannot write into the output folder " + given +
                                        " as it is named: " + problem + "; give another --out, or use --native");
            }
        }
        created_ = makeMissingFolders(given);
    }
    // The destructor does not run for an object whose constructor throws, so the folders made
    // above must be removed here.
    try {
        take(given, rules);
    } catch (...) {
        descriptor_.reset();
        removeCreated();
        throw;
    }
}

// Clears the list after the removal, so a second call does nothing. Folders that hold something
// stay on the disk.
void OutputFolder::removeCreated() noexcept {
    removeMadeFolders(created_);
    created_.clear();
}

void OutputFolder::take(const std::string& given, const OutputFolderRules& rules) {
    path_ = resolveGiven(given);
    checkOutputFolderUsable(path_, rules.underWine);
    descriptor_ = openOutputFolder(path_);
    // The sweep must come after this lock: without it, a build folder found could belong to a run
    // still at work.
    lockOutputFolder(descriptor_.get(), path_, rules.wait, rules.waiting);
    // Locked: a build folder in it is a run's that is gone.
    const SweptBuilds builds = sweepBuildFolders(descriptor_.get(), path_);
    swept_ = builds.swept;
    restored_ = builds.restored;
    // Asked after the sweep, because a capture the sweep puts back must count: checkRoom passes
    // this answer on.
    earlier_ = holdsEarlierCapture(descriptor_.get(), path_); // refuses what is not a capture's
}

OutputFolder OutputFolder::fresh(const fs::path& workingFolder, bool underWine) {
    OutputFolder made;
    // Set before makeFresh, so that when a later step there throws, the destructor already knows
    // the folder is its own to remove.
    made.fresh_ = true;
    made.makeFresh(workingFolder, underWine);
    return made;
}

void OutputFolder::makeFresh(const fs::path& workingFolder, bool underWine) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // With a four-digit year this gives 23 characters and a null, which fits the 32 bytes.
    std::strftime(stamp, sizeof stamp, "capture-%Y%m%d-%H%M%S", &local);
    std::error_code error;
    // The weak form is needed because captures may not exist yet: the part that exists is resolved
    // and the rest is added as it stands.
    const fs::path parent = fs::weakly_canonical(workingFolder / "captures", error);
    if (error)
        throw OutputFolderError("cannot resolve " + (workingFolder / "captures").string() + ": " + error.message());
    // The name that is made below has none of Windows' troubles; its parents may.
    if (underWine) {
        if (const std::string problem = windowsNameProblem(parent.string()); !problem.empty()) {
            throw OutputFolderError("the module under Wine cannot write into a folder under " + parent.string() +
                                    " as it is named: " + problem +
                                    "; give an --out folder elsewhere, or use --native");
        }
    }
    // True only when this call made the folder. The destructor goes by it, so a captures folder
    // that was there before is left alone even when empty.
    parentCreated_ = fs::create_directories(parent, error);
    if (error) throw OutputFolderError("cannot make the folder " + parent.string() + ": " + error.message());
    // The names tried are the bare stamp, then the stamp with -2 up to -999. Setting path_ ends
    // the loop.
    for (int n = 1; n < 1000 && path_.empty(); ++n) {
        const fs::path candidate =
            parent / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
        // mkdir tests the name and claims it in one step, so two runs in the same second cannot
        // share a folder: the later one gets EEXIST and goes on to -2.
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            path_ = candidate;
        } else if (errno != EEXIST) {
            throw OutputFolderError("cannot make a fresh folder " + candidate.string() + ": " + systemText(errno));
        }
    }
    if (path_.empty()) throw OutputFolderError("cannot make a fresh folder under " + parent.string());
    // Should these fail, the destructor removes the folder again.
    checkOutputFolderUsable(path_, underWine);
    descriptor_ = openOutputFolder(path_);
}

// path_, fresh_ and created_ are emptied in `other`, or its destructor could remove folders that
// now belong to this object. exchange is used because a moved-from path or vector need not be
// empty. parentCreated_ can stay, as the destructor reads it only when fresh_ is set.
OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), descriptor_(std::move(other.descriptor_)),
      fresh_(std::exchange(other.fresh_, false)), earlier_(other.earlier_), swept_(std::move(other.swept_)),
      restored_(std::move(other.restored_)), parentCreated_(other.parentCreated_),
      created_(std::exchange(other.created_, {})) {}

OutputFolder::~OutputFolder() {
    // path_ is empty when makeFresh threw before it had made a folder, and in an object moved
    // from; there is then nothing to remove.
    if (fresh_ && !path_.empty()) {
        std::error_code error;
        if (fs::is_empty(path_, error) && !error) {
            fs::remove(path_, error);
            if (parentCreated_) fs::remove(path_.parent_path(), error); // only if nothing else is in it
        }
    }
    removeCreated();
    // descriptor_ closes after this, and the lock goes with it.
}

void OutputFolder::checkRoom(std::uint64_t bytes, std::uint64_t files) const {
    checkFolderRoom(descriptor_.get(), path_, bytes, files, earlier_);
}

void OutputFolder::checkInput(const fs::path& input, const char* what) const {
    std::error_code error;
    // Resolved like path_, so an input reached through a link or through .. is still recognised as
    // lying in the folder.
    const fs::path resolved = fs::weakly_canonical(input, error);
    if (error || input.empty()) return; // standard input, or what the decode has already named
    const fs::path parent = resolved.parent_path();
    // For the folder /o, the input /o/sub/x gives sub/x, with sub as its first part, while /a/x
    // gives ../a/x and starts with .. instead. The first part alone decides, so a file at any
    // depth below the strips folder is refused.
    const fs::path relative = resolved.lexically_relative(path_);
    const bool inStrips = !relative.empty() && *relative.begin() == capturefolder::stripsFolderName;
    // Directly in the folder only the names of capture files are refused; an image of another name
    // may lie there and be read.
    if ((parent == path_ && isCaptureFileName(resolved.filename().string())) || inStrips) {
        throw OutputFolderError("the " + std::string(what) + " " + input.string() + " is the capture file " +
                                resolved.string() +
                                ", which this capture replaces: copy it out of the folder first, or give another "
                                "--out");
    }
}

// Compares the folder held open with the one its path leads to now. The descriptor stays with the
// same folder through a rename, so a difference shows that the path has moved on.
void OutputFolder::checkStillInPlace() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor_.get(), &held) != 0) {
        throw OutputFolderError("cannot look at the output folder " + path_.string() + ": " + systemText(errno));
    }
    const bool gone = ::stat(path_.c_str(), &named) != 0;
    // Both numbers are needed, as an inode number is unique only within its device. A new folder
    // made under the old name differs here although the path is the same.
    if (gone || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        throw OutputFolderError("the output folder " + path_.string() +
                                (gone ? " was removed or renamed during the run"
                                      : " was replaced during the run: it is another folder now") +
                                ", so the capture was not put there, and what is there now was not touched");
    }
}

} // namespace capturetool
