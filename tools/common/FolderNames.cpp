/*
 * Lists a directory's entries with the POSIX directory calls. The path overload opens the folder
 * and hands its descriptor to the other overload, so both filter and sort alike. When an open, dup
 * or fdopendir fails, its errno is carried past the closes that follow.
 */
#include "tools/common/FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/common/UniqueDescriptor.h"
#include "tools/common/UniqueDirectory.h"

namespace toolcommon {

std::optional<std::vector<std::string>> namesInFolder(int fd) {
    // A copy of the descriptor for the listing, which closedir closes.
    UniqueDescriptor copy(::dup(fd));
    if (!copy) return std::nullopt;
    const UniqueDirectory listing(::fdopendir(copy.get()));
    if (!listing) {
        // Closing the copy may overwrite errno, so fdopendir's error is put back afterwards.
        const int error = errno;
        copy.reset();
        errno = error;
        return std::nullopt;
    }
    // A dup shares its read position with `fd`, hence the rewind.
    copy.release(); // the listing's now
    ::rewinddir(listing.get());
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> namesInFolder(const std::filesystem::path& path) {
    UniqueDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    std::optional<std::vector<std::string>> names = namesInFolder(folder.get());
    const int error = errno;
    folder.reset();
    errno = error;
    return names;
}

} // namespace toolcommon
