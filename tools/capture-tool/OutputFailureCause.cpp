/*
 * For the two messages of a failed write, asks the folder for the cause: first whether it can be
 * written at all, then whether its file system is full.
 */
#include "tools/capture-tool/OutputFailureCause.h"

#include <cerrno>
#include <cstring>

#include "tools/capture-tool/WritableFolder.h"

namespace capturetool {

std::string outputFailureCause(const std::string& message, const std::filesystem::path& folder) {
    if (message != "Cannot create output" && message != "Incomplete output") return {};
    const auto cause = [&](int error) { return ": " + folder.string() + ": " + std::strerror(error); };
    struct statvfs room {};
    if (const int error = whyFolderUnwritable(folder, room); error != 0) return cause(error);
    // Some file systems report no inode count and give 0 for f_files; their f_favail of 0 then
    // does not mean full.
    if (room.f_bavail == 0 || (room.f_files != 0 && room.f_favail == 0)) {
        return cause(ENOSPC) + (room.f_bavail == 0 ? " (no bytes free)" : " (no free inodes, the entries for files)");
    }
    return {};
}

} // namespace capturetool
