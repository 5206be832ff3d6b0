#include "tools/capture-tool/StartingState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

bool settleStartingState() {
    bool inputClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) inputClosed = true;
        toolcommon::UniqueDescriptor held(::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
        // It stays open for the run in the stream's slot; in another (the lower slots are taken) it goes again.
        if (held.get() == fd) static_cast<void>(held.release());
    }
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0' && *tmpdir != '/') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(tmpdir, error);
        if (!error) ::setenv("TMPDIR", absolute.c_str(), 1);
    }
    return inputClosed;
}

} // namespace capturetool
