/*
 * Lists a folder through a duplicate of the caller's descriptor and returns the entry names in
 * byte order, or nothing when the folder cannot be opened for listing.
 */
#include "tools/capture-tool/FolderNames.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace capturetool {

std::optional<std::vector<std::string>> namesInFolder(int fd) {
    // A copy of the descriptor for the listing, which closedir closes.
    const int copy = ::dup(fd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        // Saved first, because close may overwrite the errno that tells the caller why dup or
        // fdopendir failed.
        const int error = errno;
        if (copy >= 0) ::close(copy);
        errno = error;
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace capturetool
