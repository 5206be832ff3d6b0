#include "tools/capture-tool/EarlierCapture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/FileKind.h"
#include "tools/capture-tool/OutputFolderError.h"
#include "tools/common/FolderNames.h"
#include "tools/common/UniqueDescriptor.h"

namespace fs = std::filesystem;

namespace capturetool {

namespace {

using capturefolder::FileRole;

// The files a capture leaves at the top of its folder that the module does
// not replace, in the order they go: the record first, so that a run
// stopped half-way leaves none that verifies.
constexpr auto earlierProducts =
    capturefolder::namesOf<FileRole::record, FileRole::manifest, FileRole::picture, FileRole::hostLog>();
// The files the module writes at the top of the folder.
constexpr auto moduleFiles = capturefolder::namesOf<FileRole::pixels>();
// What a strip folder holds when a capture made it.
constexpr auto stripFiles = capturefolder::namesOf<FileRole::pixels, FileRole::record>();

using Descriptor = toolcommon::UniqueDescriptor;

std::string systemText(int error) {
    return std::strerror(error);
}

template <std::size_t N>
bool isOneOf(const std::string& name, const std::array<const char*, N>& names) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* known) { return name == known; });
}

OutputFolderError notOurs(const fs::path& path, const std::string& what) {
    return OutputFolderError(path.string() + " is " + what +
                             ", not what a capture writes, so this run would not replace it: move it away, or "
                             "give another --out");
}

// The names in the folder open as `fd` (its path `path`, for the message).
std::vector<std::string> listFolder(int fd, const fs::path& path) {
    std::optional<std::vector<std::string>> names = toolcommon::namesInFolder(fd);
    if (!names) throw OutputFolderError("cannot read the folder " + path.string() + ": " + systemText(errno));
    return *std::move(names);
}

Descriptor openFolderIn(int parent, const std::string& name, const fs::path& path) {
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) throw OutputFolderError("cannot open " + path.string() + ": " + systemText(errno));
    return folder;
}

bool isStripFolderName(const std::string& name) {
    return name.size() >= 4 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The strip folder `strip` of OUT/strips, open as `strips` on the device `device`.
void surveyStrip(int strips, const std::string& strip, const fs::path& stripsPath, dev_t device) {
    const fs::path stripPath = stripsPath / strip;
    // strips/ goes whole when a capture replaces this one: all in it must be a capture's.
    if (!isStripFolderName(strip)) {
        throw OutputFolderError(stripsPath.string() + " holds " + strip +
                                ", which no capture writes, so this run would not replace that folder: move it "
                                "away, or give another --out");
    }
    struct stat status {};
    if (::fstatat(strips, strip.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw OutputFolderError("cannot look at " + stripPath.string() + ": " + systemText(errno));
    }
    if (!S_ISDIR(status.st_mode)) throw notOurs(stripPath, describeFileKind(status.st_mode));
    if (status.st_dev != device) {
        throw notOurs(stripPath, "a file system mounted there");
    }
    const Descriptor one = openFolderIn(strips, strip, stripPath);
    for (const std::string& file : listFolder(one.get(), stripPath)) {
        const bool known = isOneOf(file, stripFiles);
        if (::fstatat(one.get(), file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw OutputFolderError("cannot look at " + (stripPath / file).string() + ": " + systemText(errno));
        }
        if (!known || !S_ISREG(status.st_mode)) {
            throw OutputFolderError(stripPath.string() + " holds " + file + " (" + describeFileKind(status.st_mode) +
                                    "), which no capture writes, so this run would not replace that strip "
                                    "folder: move it away, or give another --out");
        }
    }
}

// Whether the folder holds strips/ of an earlier capture in strips.
bool surveyStrips(int fd, const fs::path& folder) {
    struct stat status {};
    if (::fstatat(fd, capturefolder::stripsFolderName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        throw OutputFolderError("cannot look at " + (folder / capturefolder::stripsFolderName).string() + ": " +
                                systemText(errno));
    }
    if (!S_ISDIR(status.st_mode))
        throw notOurs(folder / capturefolder::stripsFolderName, describeFileKind(status.st_mode));
    const Descriptor strips =
        openFolderIn(fd, capturefolder::stripsFolderName, folder / capturefolder::stripsFolderName);
    for (const std::string& strip : listFolder(strips.get(), folder / capturefolder::stripsFolderName)) {
        surveyStrip(strips.get(), strip, folder / capturefolder::stripsFolderName, status.st_dev);
    }
    return true;
}

} // namespace

bool holdsEarlierCapture(int fd, const fs::path& folder) {
    bool found = false;
    struct stat status {};
    for (const char* name : earlierProducts) {
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            throw OutputFolderError("cannot look at " + (folder / name).string() + ": " + systemText(errno));
        }
        if (!S_ISREG(status.st_mode)) throw notOurs(folder / name, describeFileKind(status.st_mode));
        found = true;
    }
    found = surveyStrips(fd, folder) || found;
    for (const char* name : moduleFiles) {
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(status.st_mode)) throw notOurs(folder / name, describeFileKind(status.st_mode));
            found = true;
        }
    }
    return found;
}

bool isCaptureFileName(const std::string& name) {
    return isOneOf(name, earlierProducts) || isOneOf(name, moduleFiles);
}

} // namespace capturetool
