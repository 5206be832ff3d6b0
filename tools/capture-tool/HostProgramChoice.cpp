/*
 * Builds the start of the command line that runs the host program, and throws when the file it
 * would name cannot serve. A path in the options replaces the default in both branches, but the
 * checks differ: a native file must pass what exec asks of it, while the Windows one need only be
 * a regular file, as it is passed to the wrapper as an argument.
 */
#include "tools/capture-tool/HostProgramChoice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/capture-tool/ProgramFolder.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/WindowsHostFiles.h"

namespace capturetool {

namespace fs = std::filesystem;

HostProgram hostProgramFor(const CaptureOptions& options, bool underWine) {
    HostProgram host;
    host.underWine = underWine;
    if (!underWine) {
        host.program = options.hostProgram.empty() ? (programFolder() / "qbv-host").string() : options.hostProgram;
        host.command.push_back(host.program);
        // What exec would refuse, found before anything is made for the run.
        struct stat status {};
        const bool found = ::stat(host.program.c_str(), &status) == 0;
        // errno is read straight after a failed stat, before another call can change it. A regular
        // file is tested for execute permission with the effective user, as exec does, not the
        // real one; 0 means it may run.
        const int error = !found                    ? errno
                          : S_ISDIR(status.st_mode) ? EISDIR
                          : !S_ISREG(status.st_mode)
                              ? EACCES
                              : (::faccessat(AT_FDCWD, host.program.c_str(), X_OK, AT_EACCESS) != 0 ? errno : 0);
        if (error != 0) {
            throw RunEnded(RunEnding::hostNotRunnable,
                           "the host program " + host.program + " cannot be run: " + std::strerror(error) +
                               (options.hostProgram.empty() ? ": rebuild the release preset"
                                                            : ": give an executable file with --host-program"));
        }
    } else {
        const capturetool::WindowsHostFiles windows = capturetool::windowsHostFiles(programFolder());
        host.program = options.hostProgram.empty() ? windows.hostProgram : options.hostProgram;
        std::error_code error;
        // The error_code overload does not throw: a path that cannot be examined ends in this
        // message too.
        if (!fs::is_regular_file(host.program, error)) {
            throw ToolFailure("the Windows host program " + host.program +
                              " is missing: build the windows preset (scripts/capture does), or use --native");
        }
        host.command.push_back(windows.wineRun);
        host.command.push_back(host.program);
    }
    return host;
}

} // namespace capturetool
