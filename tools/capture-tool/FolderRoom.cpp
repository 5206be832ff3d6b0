/*
 * Compares what a capture needs with what fstatvfs reports for the file system behind an open
 * descriptor, and throws at the first shortage, bytes before inodes. Nothing is reserved: the
 * answer holds for the moment of the call.
 */
#include "tools/capture-tool/FolderRoom.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/capture-tool/DescribeBytes.h"
#include "tools/capture-tool/OutputFolderError.h"
#include "tools/common/Thousands.h"

namespace capturetool {

void checkFolderRoom(int descriptor, const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t files,
                     bool besideEarlier) {
    struct statvfs room {};
    if (::fstatvfs(descriptor, &room) != 0) {
        throw OutputFolderError("cannot tell the room in " + path.string() + ": " + std::strerror(errno));
    }
    // f_bavail counts the blocks an unprivileged process may still use, in units of f_frsize: 1000
    // blocks of 4096 bytes give 4,096,000. The count is widened to 64 bits before the
    // multiplication, so a narrower type cannot overflow.
    const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
    const std::string beside =
        besideEarlier ? " (beside the earlier capture, which stays until the new one has verified)" : "";
    // Exactly as many free bytes as needed is enough.
    if (free < bytes) {
        throw OutputFolderError("the output folder " + path.string() + " has " + toolcommon::withThousands(free) +
                                " bytes free, and the capture's files need " + toolcommon::withThousands(bytes) + " (" +
                                describeBytes(bytes) + ")" + beside + ": " + std::strerror(ENOSPC) +
                                "; free some room there, or give another --out");
    }
    // A file system that counts no inodes (f_files 0) has no limit on them.
    if (room.f_files != 0 && room.f_favail < files) {
        throw OutputFolderError("the output folder " + path.string() + " has " + std::to_string(room.f_favail) +
                                " free inodes (entries for files), and the capture makes " + std::to_string(files) +
                                beside + ": " + std::strerror(ENOSPC) + "; free some there, or give another --out");
    }
}

} // namespace capturetool
