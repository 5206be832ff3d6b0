// Which host program runs the capture, and how: the native one beside this
// tool, or the Windows one under Wine's wrapper, or the one --host-program
// names, checked before anything is made for the run.
#pragma once

#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/HostCall.h"

namespace capturetool {

// Throws RunEnded: hostNotRunnable for a native program that exec would
// refuse, cannotCapture for a missing Windows one.
HostProgram hostProgramFor(const CaptureOptions& options, bool underWine);

} // namespace capturetool
