/*
 * Tests a folder in steps and returns the errno of the first that fails.
 */
#include "tools/capture-tool/WritableFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace capturetool {

int whyFolderUnwritable(const std::filesystem::path& path, struct statvfs& room) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    // AT_EACCESS judges by the effective user, as opening a file would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    if (::statvfs(path.c_str(), &room) != 0) return errno;
    return 0;
}

} // namespace capturetool
