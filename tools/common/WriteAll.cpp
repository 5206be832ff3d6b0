/*
 * Writes a whole buffer to a descriptor, looping until every byte is taken or a write fails for
 * good.
 */
#include "tools/common/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace toolcommon {

int writeAll(int fd, const void* bytes, std::size_t size) noexcept {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, next, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // write sets no errno when it returns 0, so one is supplied.
            if (wrote == 0) errno = ENOSPC;
            return -1;
        }
        next += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

} // namespace toolcommon
