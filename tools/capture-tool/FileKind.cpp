/*
 * Tests the file type bits in turn; what matches none of them, such as a block device, is called a
 * device.
 */
#include "tools/capture-tool/FileKind.h"

#include <sys/stat.h>

namespace capturetool {

std::string describeFileKind(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a file";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

} // namespace capturetool
