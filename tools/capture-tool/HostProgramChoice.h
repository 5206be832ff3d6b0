// Which host program runs the capture, and how: the native one beside this
// tool, or the Windows one under Wine's wrapper, or the one --host-program
// names, checked before anything is made for the run.
#pragma once

#include <string>
#include <vector>

#include "tools/capture-tool/CaptureOptions.h"

namespace capturetool {

// The host program and how to run it: its command, and the program itself.
struct HostProgram {
    std::vector<std::string> command;
    std::string program;
};

// Throws RunEnded: hostNotRunnable for a native program that exec would
// refuse, cannotCapture for a missing Windows one.
HostProgram hostProgramFor(const CaptureOptions& options);

} // namespace capturetool
