// The run's private folders (mode 0700, a name no one else has): the one
// maker of them (the scratch folder's, the build folder's, the benchmark's),
// the sweeps' test of one, and a folder removed with all it holds when it
// goes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace capturetool {

// Whether `name` (`status` its lstat) can be a private folder that this
// user's runs made as PREFIX + six letters or digits, mode 0700, as mkdtemp
// makes one: a sweep removes nothing else, so that a folder of the user's
// own by a like name (.qbv-build-notes, or one of mode 0755) keeps its files.
bool isPrivateFolderOfOurs(const std::string& name, const std::string& prefix, const struct stat& status);

// Makes a folder named PREFIX + six letters or digits that no one else has,
// mode 0700, in the folder open as `parent`, as mkdtemp makes one but
// relative to a descriptor (with AT_FDCWD, PREFIX is a path as mkdtemp's
// pattern is): the name made (PREFIX and the six), or none with errno set.
std::optional<std::string> makePrivateFolderAt(int parent, const std::string& prefix);

class PrivateFolder {
public:
    // Makes PARENT/PREFIX-XXXXXX (makePrivateFolderAt). Throws
    // std::runtime_error when it cannot.
    PrivateFolder(const std::filesystem::path& parent, const char* prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace capturetool
