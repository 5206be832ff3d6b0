#include "tools/capture-tool/BuildFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/capture-tool/RunPhase.h"
#include "tools/capture-tool/ShownPaths.h"
#include "tools/capture-tool/TestHold.h"
#include "tools/common/FolderNames.h"

namespace fs = std::filesystem;

namespace capturetool {
namespace {

using Descriptor = toolcommon::UniqueDescriptor;

constexpr char retiringName[] = "retiring"; // step 1: the earlier capture going aside
constexpr char earlierName[] = "earlier";   // step 2 on: the earlier capture wholly aside

std::string systemText(int error) {
    return std::strerror(error);
}

bool exists(int folder, const char* name) {
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Descriptor openFolderAt(int parent, const char* name) {
    return Descriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in the folder open as `fd`; empty when it cannot be read.
std::vector<std::string> namesIn(int fd) {
    return toolcommon::namesInFolder(fd).value_or(std::vector<std::string>{});
}

// Renames `name` from one folder to another, never over something there.
int moveAt(int from, const char* name, int to) {
    if (::renameat2(from, name, to, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: the check, then the rename.
    if (exists(to, name)) return EEXIST;
    return ::renameat(from, name, to, name) == 0 ? 0 : errno;
}

// A name no one else has, made as a private folder in `out` (at `outPath`, for the message).
std::string makeUniqueFolder(int out, const fs::path& outPath) {
    const std::optional<std::string> name = makePrivateFolderAt(out, capturefolder::buildFolderPrefix);
    if (!name) {
        throw BuildFolderError("cannot make the folder in which the capture is built in " + outPath.string() + ": " +
                               systemText(errno));
    }
    return *name;
}

// The steps of the swap at which a test may hold the run (QBV_CAPTURE_HOLD).
void holdAt(const char* step) {
    holdIfAsked(step);
}

} // namespace

bool removeTreeAt(int parent, const std::string& name) {
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(status.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    struct stat parentStatus {};
    bool whole = true;
    if (::fstat(parent, &parentStatus) == 0 && parentStatus.st_dev == status.st_dev) {
        const Descriptor folder = openFolderAt(parent, name.c_str());
        if (folder.get() < 0) return false;
        for (const std::string& inside : namesIn(folder.get())) whole = removeTreeAt(folder.get(), inside) && whole;
    }
    return (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && whole;
}

RestoreOutcome restoreEarlierCapture(int out, int build) {
    RestoreOutcome outcome;
    if (exists(build, earlierName)) {
        // Committed: the new capture's manifest, the last of its names, is in OUT.
        if (exists(out, capturefolder::manifestFileName)) return outcome;
        // The new capture's names in OUT go back first, and only then is the
        // earlier capture again "retiring": OUT holds none of the new one's.
        for (const char* name : captureNames) {
            if (exists(out, name) && moveAt(out, name, build) != 0) {
                outcome.leftAside = true; // something else by that name: the earlier one's stays aside
            }
        }
        if (outcome.leftAside || ::renameat(build, earlierName, build, retiringName) != 0) {
            outcome.leftAside = true;
            return outcome;
        }
    }
    const Descriptor retiring = openFolderAt(build, retiringName);
    if (retiring.get() < 0) return outcome;
    for (const std::string& name : namesIn(retiring.get())) {
        if (moveAt(retiring.get(), name.c_str(), out) == 0) {
            outcome.putBack = true;
        } else {
            outcome.leftAside = true;
        }
    }
    return outcome;
}

namespace {

// Removes the build folder `name` in `out` after putting back what it holds
// aside; what could not be put back stays there, for the next run's sweep.
bool removeBuild(int out, const std::string& name, int build, RestoreOutcome& outcome) {
    outcome = restoreEarlierCapture(out, build);
    if (!outcome.leftAside) return removeTreeAt(out, name);
    for (const std::string& inside : namesIn(build)) {
        if (inside != retiringName && inside != earlierName) removeTreeAt(build, inside);
    }
    return false;
}

// The path that leads to the folder open as `folder` whatever becomes of its
// name: /proc/PID/fd/N (PID this process's, so that the programs it starts
// reach it too), when that is the same folder; else `named`.
fs::path pathThroughDescriptor(int folder, const fs::path& named) {
    const fs::path held = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(folder);
    struct stat open {};
    struct stat reached {};
    if (::fstat(folder, &open) == 0 && ::stat(held.c_str(), &reached) == 0 && open.st_dev == reached.st_dev &&
        open.st_ino == reached.st_ino) {
        return held;
    }
    return named;
}

} // namespace

BuildFolder::BuildFolder(int out, fs::path outPath) : out_(out), outPath_(std::move(outPath)) {
    name_ = makeUniqueFolder(out_, outPath_);
    path_ = outPath_ / name_;
    folder_ = openFolderAt(out_, name_.c_str());
    if (folder_.get() < 0) {
        const int error = errno;
        removeTreeAt(out_, name_);
        throw BuildFolderError("cannot open " + path_.string() + ": " + systemText(error));
    }
    heldPath_ = pathThroughDescriptor(folder_.get(), path_);
    if (heldPath_ != path_) showHeldPathAs(heldPath_, path_);
    onInterrupt_ = std::make_unique<ActionOnInterrupt>([this] { remove(true); });
}

BuildFolder::~BuildFolder() {
    onInterrupt_.reset();
    remove(false);
    // The held path keeps its shown form: the run's last lines, made after
    // the folder went, may name it.
}

void BuildFolder::remove(bool forGood) {
    // A step of the swap under way ends first. An interruption's removal
    // keeps the lock for good: no step follows it before the process ends.
    mutex_.lock();
    if (!removed_) {
        RestoreOutcome outcome;
        removeBuild(out_, name_, folder_.get(), outcome);
        removed_ = true;
        if (forGood && outcome.leftAside) {
            setLeftOnInterrupt("the earlier capture's files that could not be put back into " + outPath_.string() +
                               " stay in " + path_.string() + " for the next run into the folder to restore");
        }
    }
    if (!forGood) mutex_.unlock();
}

void BuildFolder::checkMadeNew(const std::vector<std::string>& files) const {
    for (const std::string& file : files) {
        struct stat status {};
        if (::fstatat(folder_.get(), file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw BuildFolderError("cannot look at " + (path_ / file).string() + ": " + systemText(errno));
        }
        std::string what;
        if (S_ISLNK(status.st_mode)) {
            what = "a symbolic link";
        } else if (!S_ISREG(status.st_mode)) {
            what = "not a plain file";
        } else if (status.st_nlink != 1) {
            what = "a file of " + std::to_string(status.st_nlink) + " links, which another name shares";
        }
        if (!what.empty()) {
            throw BuildFolderError((path_ / file).string() + " is " + what +
                                   ", not a file made new for this capture, so none of it is used");
        }
    }
}

bool BuildFolder::keepHostLog() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (removed_ || !exists(folder_.get(), capturefolder::hostLogFileName)) return false;
    // An earlier log's name is replaced, never written through: a file it shares with another name keeps its bytes.
    return ::renameat(folder_.get(), capturefolder::hostLogFileName, out_, capturefolder::hostLogFileName) == 0;
}

void BuildFolder::replaceEarlierCapture() {
    const auto failed = [&](const std::string& what, int error) {
        const RestoreOutcome outcome = restoreEarlierCapture(out_, folder_.get());
        earlierAside_ = outcome.leftAside;
        return BuildFolderError("cannot " + what + ": " + systemText(error) +
                                "; the capture was not put in place of the earlier one, " +
                                (outcome.leftAside ? "whose files that could not be put back stay in " +
                                                         path_.string() + " for the next run into the folder to restore"
                                                   : std::string("which is as it was")));
    };
    // One step, under the lock; false when the folder is already gone (an interruption).
    const auto step = [&](const auto& action) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (removed_) return false;
        action();
        return true;
    };
    step([&] {
        if (::mkdirat(folder_.get(), retiringName, 0700) != 0) {
            throw failed("make " + (path_ / retiringName).string(), errno);
        }
    });
    const Descriptor retiring = openFolderAt(folder_.get(), retiringName);
    if (retiring.get() < 0) throw failed("open " + (path_ / retiringName).string(), errno);
    for (const char* name : captureNames) {
        bool moved = false;
        step([&] {
            if (!exists(out_, name)) return;
            if (const int error = moveAt(out_, name, retiring.get()); error != 0) {
                throw failed("move the earlier capture's " + (outPath_ / name).string() + " aside", error);
            }
            moved = true;
        });
        if (moved && std::strcmp(name, capturefolder::manifestFileName) == 0) holdAt("swap: earlier manifest aside");
        if (moved && std::strcmp(name, capturefolder::recordFileName) == 0) holdAt("swap: earlier record aside");
    }
    step([&] {
        if (::renameat(folder_.get(), retiringName, folder_.get(), earlierName) != 0) {
            throw failed("set the earlier capture aside in " + path_.string(), errno);
        }
    });
    holdAt("swap: earlier aside");
    for (auto name = std::rbegin(captureNames); name != std::rend(captureNames); ++name) {
        step([&] {
            if (!exists(folder_.get(), *name)) return;
            if (const int error = moveAt(folder_.get(), *name, out_); error != 0) {
                throw failed("move the capture's " + std::string(*name) + " into " + outPath_.string(), error);
            }
        });
        if (std::strcmp(*name, capturefolder::sourceFileName) == 0) holdAt("swap: files in");
        if (std::strcmp(*name, capturefolder::recordFileName) == 0) holdAt("swap: record in");
    }
    setCaptureInPlace("the capture in " + outPath_.string() + " was complete before it, in place of the earlier one");
    holdAt("swap: committed");
}

SweptBuilds sweepBuildFolders(int out, const fs::path& outPath) {
    SweptBuilds result;
    std::vector<std::string> swept;
    for (const std::string& name : namesIn(out)) {
        if (name.rfind(capturefolder::buildFolderPrefix, 0) != 0) continue;
        struct stat status {};
        if (::fstatat(out, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !isPrivateFolderOfOurs(name, capturefolder::buildFolderPrefix, status)) {
            continue; // not one this user's runs made
        }
        const Descriptor build = openFolderAt(out, name.c_str());
        if (build.get() < 0) continue;
        RestoreOutcome outcome;
        const bool removed = removeBuild(out, name, build.get(), outcome);
        if (outcome.putBack) {
            result.restored = "the earlier capture, which a run stopped while it replaced it had set aside in " +
                              (outPath / name).string();
        }
        if (removed) swept.push_back((outPath / name).string());
    }
    for (std::size_t i = 0; i < swept.size(); ++i) result.swept += (i == 0 ? "" : ", ") + swept[i];
    if (!swept.empty()) {
        result.swept = (swept.size() == 1 ? "the build folder of a run that is gone: "
                                          : std::to_string(swept.size()) + " build folders of runs that are gone: ") +
                       result.swept;
    }
    return result;
}

} // namespace capturetool
