#include "tools/capture-tool/OutputFolder.h"

#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/BuildFolder.h"
#include "tools/capture-tool/FolderNames.h"
#include "tools/capture-tool/WindowsNames.h"
#include "tools/common/Thousands.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/common/WholeFile.h"

namespace fs = std::filesystem;

namespace capturetool {

namespace {

using capturefolder::FileRole;

// The files a capture leaves at the top of its folder that the module does
// not replace, in the order they go: the record first, so that a run
// stopped half-way leaves none that verifies.
constexpr auto earlierProducts =
    capturefolder::namesOf<FileRole::record, FileRole::manifest, FileRole::picture, FileRole::hostLog>();
// What a strip folder holds when a capture made it.
constexpr auto stripFiles = capturefolder::namesOf<FileRole::pixels, FileRole::record>();

std::string systemText(int error) {
    return std::strerror(error);
}

std::string describeKind(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a file";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

using Descriptor = toolcommon::UniqueDescriptor;

// The names in the folder open as `fd` (its path `path`, for the message).
std::vector<std::string> listFolder(int fd, const fs::path& path) {
    std::optional<std::vector<std::string>> names = namesInFolder(fd);
    if (!names) throw OutputFolderError("cannot read the folder " + path.string() + ": " + systemText(errno));
    return *std::move(names);
}

bool isStripFolderName(const std::string& name) {
    return name.size() >= 4 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What an earlier capture left in the folder open as `fd`, found without
// following a symbolic link and without changing anything.
struct EarlierCapture {
    std::vector<std::string> files; // at the top, in the order they go
    struct Strip {
        std::string name;
        std::vector<std::string> files;
    };
    std::vector<Strip> strips;
    bool stripsFolder = false;
    std::uint64_t bytes = 0;
};

EarlierCapture surveyEarlierCapture(int fd, const fs::path& folder) {
    EarlierCapture found;
    const auto notOurs = [&](const fs::path& path, const std::string& what) {
        return OutputFolderError(path.string() + " is " + what +
                                 ", not what a capture writes, so this run would not replace it: move it away, or "
                                 "give another --out");
    };
    struct stat status {};
    for (const char* name : earlierProducts) {
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            throw OutputFolderError("cannot look at " + (folder / name).string() + ": " + systemText(errno));
        }
        if (!S_ISREG(status.st_mode)) throw notOurs(folder / name, describeKind(status.st_mode));
        found.files.emplace_back(name);
        found.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    if (::fstatat(fd, capturefolder::stripsFolderName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return found;
        throw OutputFolderError("cannot look at " + (folder / capturefolder::stripsFolderName).string() + ": " +
                                systemText(errno));
    }
    if (!S_ISDIR(status.st_mode)) throw notOurs(folder / capturefolder::stripsFolderName, describeKind(status.st_mode));
    const struct stat stripsStatus = status;
    found.stripsFolder = true;
    const Descriptor strips(
        ::openat(fd, capturefolder::stripsFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (strips.get() < 0) {
        throw OutputFolderError("cannot open " + (folder / capturefolder::stripsFolderName).string() + ": " +
                                systemText(errno));
    }
    for (const std::string& strip : listFolder(strips.get(), folder / capturefolder::stripsFolderName)) {
        const fs::path stripPath = folder / capturefolder::stripsFolderName / strip;
        // strips/ goes whole when a capture replaces this one: all in it must be a capture's.
        if (!isStripFolderName(strip)) {
            throw OutputFolderError((folder / capturefolder::stripsFolderName).string() + " holds " + strip +
                                    ", which no capture writes, so this run would not replace that folder: move it "
                                    "away, or give another --out");
        }
        if (::fstatat(strips.get(), strip.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw OutputFolderError("cannot look at " + stripPath.string() + ": " + systemText(errno));
        }
        if (!S_ISDIR(status.st_mode)) throw notOurs(stripPath, describeKind(status.st_mode));
        if (status.st_dev != stripsStatus.st_dev) {
            throw notOurs(stripPath, "a file system mounted there");
        }
        const Descriptor one(::openat(strips.get(), strip.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (one.get() < 0) throw OutputFolderError("cannot open " + stripPath.string() + ": " + systemText(errno));
        std::vector<std::string> files = listFolder(one.get(), stripPath);
        for (const std::string& file : files) {
            const bool known = std::any_of(std::begin(stripFiles), std::end(stripFiles),
                                           [&](const char* name) { return file == name; });
            if (::fstatat(one.get(), file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                throw OutputFolderError("cannot look at " + (stripPath / file).string() + ": " + systemText(errno));
            }
            if (!known || !S_ISREG(status.st_mode)) {
                throw OutputFolderError(stripPath.string() + " holds " + file + " (" + describeKind(status.st_mode) +
                                        "), which no capture writes, so this run would not replace that strip "
                                        "folder: move it away, or give another --out");
            }
            found.bytes += static_cast<std::uint64_t>(status.st_size);
        }
        found.strips.push_back({strip, std::move(files)});
    }
    return found;
}

// Under Wine, a name that is not ASCII reaches Windows only through a UTF-8
// locale (Wine converts this machine's names by the locale's character set):
// what keeps it from doing so, with the remedy; empty when nothing does.
std::string localeProblem(const std::string& path) {
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return {};
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    const std::string codeset = locale == static_cast<locale_t>(nullptr) ? "" : ::nl_langinfo_l(CODESET, locale);
    if (locale != static_cast<locale_t>(nullptr)) ::freelocale(locale);
    if (codeset == "UTF-8") return {};
    std::string setting = "LANG unset";
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            setting = std::string(name) + "=" + value;
            break;
        }
    }
    return "its name holds characters that are not ASCII, and the locale (" + setting + ", " +
           (codeset.empty() ? std::string("not one this system has") : "character set " + codeset) +
           ") is not UTF-8, so Wine cannot give them to Windows and the module could not make its files; run with "
           "LANG=C.UTF-8 (and no other LC_ALL or LC_CTYPE), or use --native";
}

// The checks every output folder passes before the run starts, on its
// absolute path.
void checkUsable(const fs::path& path, bool underWine) {
    // The longest name a run gives a file below the folder: an earlier capture's strip, set aside in the
    // build folder during the swap.
    constexpr std::string_view longestFile = "/.qbv-build-XXXXXX/retiring/strips/0001/capture-manifest.json";
    if (path.string().size() + longestFile.size() > PATH_MAX - 1) {
        throw OutputFolderError("the output folder's path is " + toolcommon::withThousands(path.string().size()) +
                                " bytes, and with the names of the capture's files (" + std::string(longestFile) +
                                " is " + std::to_string(longestFile.size()) + ") it passes the " +
                                toolcommon::withThousands(PATH_MAX - 1) + " this system takes for a path: " +
                                systemText(ENAMETOOLONG) + "; give a folder with a shorter path: " + path.string());
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw OutputFolderError("the output folder " + path.string() + " cannot be written: " + systemText(errno));
    }
    if (underWine) {
        if (const std::string problem = windowsNameProblem(path.string()); !problem.empty()) {
            throw OutputFolderError("the module under Wine cannot write into " + path.string() +
                                    " as it is named: " + problem + "; rename the folder, or use --native");
        }
        if (const std::string problem = localeProblem(path.string()); !problem.empty()) {
            throw OutputFolderError("the module under Wine cannot write into " + path.string() + ": " + problem);
        }
        const std::string encoded = simhost::percentEncode("Z:" + path.string());
        if (const std::string problem = encodedLengthProblem(encoded); !problem.empty()) {
            throw OutputFolderError("the module cannot take the output folder " + path.string() + ": " + problem +
                                    "; give a folder with a shorter path");
        }
    } else if (const std::string name = utf8Problem(path.string()); !name.empty()) {
        throw OutputFolderError("the module cannot write into " + path.string() + " as it is named: " + name +
                                "; rename the folder");
    } else if (const std::string length = encodedLengthProblem(simhost::percentEncode(path.string()));
               !length.empty()) {
        throw OutputFolderError("the module cannot take the output folder " + path.string() + ": " + length +
                                "; give a folder with a shorter path");
    }
}

int openFolder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw OutputFolderError("cannot open the output folder " + path.string() + ": " + systemText(errno));
    }
    return fd;
}

// When the process `pid` started, from /proc (its start in clock ticks after the boot).
std::optional<std::time_t> processStart(long pid) {
    const std::string stat = toolcommon::tryReadFile("/proc/" + std::to_string(pid) + "/stat").bytes;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // After the name: state is field 3, the start time field 22.
    for (int number = 3; number < 22 && fields >> field;) ++number;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    std::ifstream system("/proc/stat");
    std::string key;
    while (system >> key) {
        if (key == "btime") {
            long long boot = 0;
            system >> boot;
            const long perSecond = ::sysconf(_SC_CLK_TCK);
            if (perSecond <= 0) return std::nullopt;
            return static_cast<std::time_t>(boot +
                                            static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond)));
        }
    }
    return std::nullopt;
}

} // namespace

std::string describeBytes(std::uint64_t bytes) {
    char text[48];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else if (bytes < 1000ull * 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    }
    return text;
}

std::uint64_t captureBytes(std::uint64_t pixels, bool inStrips) {
    return 5 * pixels * (inStrips ? 2 : 1) + 4096;
}

std::uint64_t captureFiles(std::uint64_t strips) {
    // The record, the two pixel files, the manifest and the pictures; each strip's folder and files.
    return 6 + (strips > 0 ? 1 + 5 * strips : 0);
}

std::string outputFailureCause(const std::string& message, const fs::path& folder) {
    if (message != "Cannot create output" && message != "Incomplete output") return {};
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return ": " + folder.string() + ": " + systemText(errno);
    if (!S_ISDIR(status.st_mode)) return ": " + folder.string() + ": " + systemText(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return ": " + folder.string() + ": " + systemText(errno);
    }
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return ": " + folder.string() + ": " + systemText(errno);
    if (room.f_bavail == 0 || (room.f_files != 0 && room.f_favail == 0)) {
        return ": " + folder.string() + ": " + systemText(ENOSPC) +
               (room.f_bavail == 0 ? " (no bytes free)" : " (no free inodes, the entries for files)");
    }
    return {};
}

std::string describeLockHolder(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return "another run";
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953066 0 EOF"; a waiter's line has "->".
        if (line.find("->") != std::string::npos || line.find("FLOCK") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major != ::major(status.st_dev) || minor != ::minor(status.st_dev) ||
            inode != static_cast<unsigned long long>(status.st_ino)) {
            continue;
        }
        std::string text = "pid " + std::to_string(pid);
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        if (std::string name; std::getline(comm, name) && !name.empty()) text += " (" + name + ")";
        if (const auto started = processStart(pid)) {
            std::tm local{};
            localtime_r(&*started, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
            text += ", started " + std::string(stamp);
        }
        return text;
    }
    return "another run (not found in /proc/locks)";
}

namespace {

// Makes the folders of `given` that are missing, its parents first, each
// with mkdir (which never follows a link at the name it makes), and gives
// those it made, the outermost first. A folder made by another process
// meanwhile is taken as found. Throws OutputFolderError, and then removes
// again what it made.
std::vector<fs::path> makeMissingFolders(const std::string& given) {
    std::string name = given;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::vector<fs::path> missing;
    for (fs::path at = name; !at.empty();) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) == 0 || errno != ENOENT) break; // the mkdir below names another cause
        missing.push_back(at);
        const fs::path parent = at.parent_path();
        if (parent == at) break;
        at = parent;
    }
    std::reverse(missing.begin(), missing.end());
    std::vector<fs::path> made;
    const auto undo = [&made] {
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
    };
    for (const fs::path& folder : missing) {
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
            continue;
        }
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        undo();
        throw OutputFolderError(
            "cannot create the output folder " + given + ": " + folder.string() + ": " + systemText(error) +
            (error == EEXIST ? " (" + describeKind(status.st_mode) + ", made during the run)" : ""));
    }
    return made;
}

} // namespace

OutputFolder::OutputFolder(const std::string& given, const OutputFolderRules& rules) {
    struct stat status {};
    if (::lstat(given.c_str(), &status) != 0 && errno == ENOENT) {
        if (rules.underWine) {
            std::error_code error;
            const fs::path absolute = fs::absolute(given, error);
            if (const std::string problem = windowsNameProblem(error ? given : absolute.string()); !problem.empty()) {
                throw OutputFolderError("the module under Wine cannot write into the output folder " + given +
                                        " as it is named: " + problem + "; give another --out, or use --native");
            }
        }
        created_ = makeMissingFolders(given);
    }
    try {
        take(given, rules);
    } catch (...) {
        removeCreated();
        throw;
    }
}

void OutputFolder::removeCreated() noexcept {
    // rmdir takes only an empty folder: one the run left something in stays, with all above it.
    for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
        if (::rmdir(folder->c_str()) != 0) break;
    }
    created_.clear();
}

void OutputFolder::take(const std::string& given, const OutputFolderRules& rules) {
    struct stat status {};
    if (::stat(given.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            throw OutputFolderError(::lstat(given.c_str(), &status) == 0
                                        ? "the output folder " + given + " is a symbolic link to nothing: " +
                                              systemText(error) + "; give a folder, or remove the link"
                                        : "the output folder does not exist: " + given);
        }
        std::string text = "cannot reach the output folder " + given + ": " + systemText(error);
        if (error == ENAMETOOLONG) {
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
    path_ = fs::canonical(given, error);
    if (error) throw OutputFolderError("cannot resolve the output folder " + given + ": " + error.message());
    checkUsable(path_, rules.underWine);
    descriptor_ = openFolder(path_);
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        if (lockError != EWOULDBLOCK) {
            ::close(descriptor_);
            throw OutputFolderError("cannot lock the output folder " + path_.string() + ": " + systemText(lockError));
        }
        const std::string holder = describeLockHolder(descriptor_);
        if (!rules.wait) {
            ::close(descriptor_);
            throw OutputFolderError("another capture into " + path_.string() + " is running: " + holder +
                                    "; wait for it with --wait, or give another --out");
        }
        rules.waiting("for the capture into this folder of " + holder + " to end");
        while (::flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int waitError = errno;
                ::close(descriptor_);
                throw OutputFolderError("cannot lock the output folder " + path_.string() + ": " +
                                        systemText(waitError));
            }
        }
    }
    try {
        // Locked: a build folder in it is a run's that is gone.
        const SweptBuilds builds = sweepBuildFolders(descriptor_, path_);
        swept_ = builds.swept;
        restored_ = builds.restored;
        const EarlierCapture found = surveyEarlierCapture(descriptor_, path_); // refuses what is not a capture's
        earlier_ = !found.files.empty() || found.stripsFolder;
        for (const char* name : capturefolder::namesOf<FileRole::pixels>()) {
            struct stat product {};
            if (::fstatat(descriptor_, name, &product, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(product.st_mode)) {
                    throw OutputFolderError((path_ / name).string() + " is " + describeKind(product.st_mode) +
                                            ", not what a capture writes, so this run would not replace it: move it "
                                            "away, or give another --out");
                }
                earlier_ = true;
            }
        }
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
}

OutputFolder OutputFolder::fresh(const fs::path& workingFolder, bool underWine) {
    OutputFolder made;
    made.fresh_ = true;
    made.makeFresh(workingFolder, underWine);
    return made;
}

void OutputFolder::makeFresh(const fs::path& workingFolder, bool underWine) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "capture-%Y%m%d-%H%M%S", &local);
    std::error_code error;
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
    parentCreated_ = fs::create_directories(parent, error);
    if (error) throw OutputFolderError("cannot make the folder " + parent.string() + ": " + error.message());
    for (int n = 1; n < 1000 && path_.empty(); ++n) {
        const fs::path candidate =
            parent / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            path_ = candidate;
        } else if (errno != EEXIST) {
            throw OutputFolderError("cannot make a fresh folder " + candidate.string() + ": " + systemText(errno));
        }
    }
    if (path_.empty()) throw OutputFolderError("cannot make a fresh folder under " + parent.string());
    // Should these fail, the destructor removes the folder again.
    checkUsable(path_, underWine);
    descriptor_ = openFolder(path_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(other.descriptor_), fresh_(other.fresh_),
      parentCreated_(other.parentCreated_), created_(std::move(other.created_)) {
    other.created_.clear();
    other.descriptor_ = -1;
    other.fresh_ = false;
    other.path_.clear();
}

OutputFolder::~OutputFolder() {
    if (fresh_ && !path_.empty()) {
        std::error_code error;
        if (fs::is_empty(path_, error) && !error) {
            fs::remove(path_, error);
            if (parentCreated_) fs::remove(path_.parent_path(), error); // only if nothing else is in it
        }
    }
    removeCreated();
    if (descriptor_ >= 0) ::close(descriptor_); // the lock goes with it
}

void OutputFolder::checkRoom(std::uint64_t bytes, std::uint64_t files) const {
    struct statvfs room {};
    if (::fstatvfs(descriptor_, &room) != 0) {
        throw OutputFolderError("cannot tell the room in " + path_.string() + ": " + systemText(errno));
    }
    const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
    const std::string beside =
        earlier_ ? " (beside the earlier capture, which stays until the new one has verified)" : "";
    if (free < bytes) {
        throw OutputFolderError("the output folder " + path_.string() + " has " + toolcommon::withThousands(free) +
                                " bytes free, and the capture's files need " + toolcommon::withThousands(bytes) + " (" +
                                describeBytes(bytes) + ")" + beside + ": " + systemText(ENOSPC) +
                                "; free some room there, or give another --out");
    }
    // A file system that counts no inodes (f_files 0) has no limit on them.
    if (room.f_files != 0 && room.f_favail < files) {
        throw OutputFolderError("the output folder " + path_.string() + " has " + std::to_string(room.f_favail) +
                                " free inodes (entries for files), and the capture makes " + std::to_string(files) +
                                beside + ": " + systemText(ENOSPC) + "; free some there, or give another --out");
    }
}

void OutputFolder::checkInput(const fs::path& input, const char* what) const {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(input, error);
    if (error || input.empty()) return; // standard input, or what the decode has already named
    const fs::path parent = resolved.parent_path();
    const std::string name = resolved.filename().string();
    const auto isCaptureName = [&] {
        return std::any_of(std::begin(earlierProducts), std::end(earlierProducts),
                           [&](const char* product) { return name == product; }) ||
               name == capturefolder::sourceFileName || name == capturefolder::maskFileName;
    };
    const fs::path relative = resolved.lexically_relative(path_);
    const bool inStrips = !relative.empty() && *relative.begin() == capturefolder::stripsFolderName;
    if ((parent == path_ && isCaptureName()) || inStrips) {
        throw OutputFolderError("the " + std::string(what) + " " + input.string() + " is the capture file " +
                                resolved.string() +
                                ", which this capture replaces: copy it out of the folder first, or give another "
                                "--out");
    }
}

void OutputFolder::checkStillInPlace() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor_, &held) != 0) {
        throw OutputFolderError("cannot look at the output folder " + path_.string() + ": " + systemText(errno));
    }
    const bool gone = ::stat(path_.c_str(), &named) != 0;
    if (gone || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        throw OutputFolderError("the output folder " + path_.string() +
                                (gone ? " was removed or renamed during the run"
                                      : " was replaced during the run: it is another folder now") +
                                ", so the capture was not put there, and what is there now was not touched");
    }
}

} // namespace capturetool
