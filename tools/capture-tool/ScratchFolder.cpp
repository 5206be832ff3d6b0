#include "tools/capture-tool/ScratchFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tools/capture-tool/DescribeBytes.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/capture-tool/WindowsNames.h"
#include "tools/capture-tool/WritableFolder.h"
#include "tools/common/FolderNames.h"
#include "tools/common/Thousands.h"
#include "tools/common/UniqueDescriptor.h"

namespace fs = std::filesystem;

namespace capturetool {

namespace {

constexpr char lockName[] = "run.lock";

// What keeps `folder` from holding `bytes` and a few files, in words; empty
// when nothing does.
std::string lackOf(const fs::path& folder, std::uint64_t bytes) {
    const auto unusable = [](int error) { return std::string("cannot be used: ") + std::strerror(error); };
    struct statvfs room {};
    if (const int error = whyFolderUnwritable(folder, room); error != 0) return unusable(error);
    const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
    if (free < bytes) {
        return "lacks " + toolcommon::withThousands(bytes - free) + " bytes: " + describeBytes(free) + " free, " +
               std::strerror(ENOSPC);
    }
    // The folder, the document file, the lock and the host program's streams.
    if (room.f_files != 0 && room.f_favail < 6) {
        return "has " + std::to_string(room.f_favail) +
               " free inodes (entries for files), too few: " + std::strerror(ENOSPC);
    }
    return {};
}

// Makes a private folder under `parent` holding its locked run.lock; the
// lock file is made under another name and renamed once locked, so that a
// sweep never finds it unlocked.
std::string makeLockedFolder(const fs::path& parent, fs::path& path, toolcommon::UniqueDescriptor& lock) {
    const std::optional<std::string> made = makePrivateFolderAt(AT_FDCWD, (parent / scratchPrefix).string());
    if (!made) return std::string("cannot be used: ") + std::strerror(errno);
    path = *made;
    const fs::path pending = path / ".run.lock.new";
    lock = toolcommon::UniqueDescriptor(::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::rename(pending.c_str(), (path / lockName).c_str()) != 0) {
        const std::string text = std::string("cannot be used: ") + std::strerror(errno);
        lock.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
        path.clear();
        return text;
    }
    return {};
}

} // namespace

ScratchCandidates scratchCandidates(bool underWine) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set. One that is set stands alone: when it
    // lacks room there is no falling back to the fixed folders.
    if (tmpdir != nullptr && *tmpdir != '\0') return {{fs::path(tmpdir)}, true, underWine};
    return {{"/dev/shm", "/var/tmp", "/tmp"}, false, underWine};
}

std::vector<fs::path> scratchParents() {
    std::vector<fs::path> parents{"/dev/shm", "/var/tmp", "/tmp"};
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        std::error_code error;
        const fs::path chosen = fs::weakly_canonical(tmpdir, error);
        bool known = false;
        // Compares the folders themselves and not their spelling, so a TMPDIR that is a link to
        // /var/tmp is not swept twice.
        for (const auto& parent : parents) known = known || fs::equivalent(parent, chosen, error);
        if (!known) parents.insert(parents.begin(), chosen);
    }
    return parents;
}

std::uint64_t documentFileBytes(const document::ImageDocument& document) {
    // From the shape: the planes may still be interleaved samples.
    return document::documentFileSize(document);
}

std::vector<fs::path> sweepStaleScratchFolders(const std::vector<fs::path>& parents) {
    std::vector<fs::path> removed;
    for (const fs::path& parent : parents) {
        const std::optional<std::vector<std::string>> names = toolcommon::namesInFolder(parent);
        if (!names) continue;
        for (const std::string& name : *names) {
            if (name.rfind(scratchPrefix, 0) != 0) continue;
            const fs::path folder = parent / name;
            struct stat status {};
            if (::lstat(folder.c_str(), &status) != 0 || !isPrivateFolderOfOurs(name, scratchPrefix, status)) {
                continue;
            }
            // No lock file: a folder being made right now, or not one of ours. Opened without
            // waiting (a FIFO by that name would block an open), and taken only as a plain file.
            const toolcommon::UniqueDescriptor lock(
                ::open((folder / lockName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat lockStatus {};
            if (lock.get() < 0 || ::fstat(lock.get(), &lockStatus) != 0 || !S_ISREG(lockStatus.st_mode) ||
                lockStatus.st_uid != ::geteuid()) {
                continue;
            }
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
                std::error_code error;
                fs::remove_all(folder, error); // removes links, never what they point to
                if (!error) removed.push_back(folder);
            }
        }
    }
    return removed;
}

ScratchFolder::ScratchFolder(const ScratchCandidates& candidates, std::uint64_t documentBytes,
                             const std::vector<fs::path>& sweep) {
    const std::vector<fs::path> stale = sweepStaleScratchFolders(sweep);
    for (const fs::path& folder : stale) swept_ += (swept_.empty() ? "" : ", ") + folder.string();
    if (!stale.empty()) {
        swept_ = (stale.size() == 1 ? "the scratch folder of a run that is gone: "
                                    : std::to_string(stale.size()) + " scratch folders of runs that are gone: ") +
                 swept_;
    }
    const std::uint64_t needed = documentBytes + scratchSlackBytes;
    std::vector<std::string> lacks;
    for (const fs::path& parent : candidates.folders) {
        std::string problem = lackOf(parent, needed);
        if (std::error_code error; problem.empty() && candidates.underWine) {
            if (const std::string name = windowsNameProblem(fs::weakly_canonical(parent, error).string());
                !name.empty()) {
                problem =
                    "cannot be named by Windows as it is, and the host program under Wine reads from there: " + name;
            }
        }
        if (problem.empty()) problem = makeLockedFolder(parent, path_, lock_);
        if (problem.empty()) {
            if (!lacks.empty()) note_ = "in " + parent.string() + ", since " + lacks.front();
            return;
        }
        lacks.push_back((candidates.chosen ? "TMPDIR=" : "") + parent.string() + " " + problem);
    }
    std::string text = "no folder has room for the document file of " + describeBytes(documentBytes) + " (" +
                       toolcommon::withThousands(documentBytes) + " bytes, and " + describeBytes(scratchSlackBytes) +
                       " for the host program's streams): ";
    for (std::size_t i = 0; i < lacks.size(); ++i) text += (i == 0 ? "" : "; ") + lacks[i];
    text += candidates.chosen ? "; free room there, or set TMPDIR to a folder with room"
                              : "; set TMPDIR to a folder with room (TMPDIR=/path/with/room qbv-capture ...)";
    throw ScratchFolderError(text);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored); // while the lock is held, so no sweep races with it
}

} // namespace capturetool
