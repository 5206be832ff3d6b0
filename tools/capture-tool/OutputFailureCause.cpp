#include "tools/capture-tool/OutputFailureCause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace capturetool {

std::string outputFailureCause(const std::string& message, const std::filesystem::path& folder) {
    if (message != "Cannot create output" && message != "Incomplete output") return {};
    const auto cause = [&](int error) { return ": " + folder.string() + ": " + std::strerror(error); };
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return cause(errno);
    if (!S_ISDIR(status.st_mode)) return cause(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return cause(errno);
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return cause(errno);
    if (room.f_bavail == 0 || (room.f_files != 0 && room.f_favail == 0)) {
        return cause(ENOSPC) + (room.f_bavail == 0 ? " (no bytes free)" : " (no free inodes, the entries for files)");
    }
    return {};
}

} // namespace capturetool
