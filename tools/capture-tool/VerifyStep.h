// The verify command's verdict on the capture built, before it replaces
// anything.
#pragma once

#include <filesystem>

#include "tools/capture-tool/CaptureLines.h"

namespace capturetool {

// Judges the capture built in `folder` (the build folder), in the phase
// "verify". Throws RunEnded (notConsistent) when it is not consistent, its
// problems printed first: with --verbose among the lines, otherwise on the
// error stream with the error they explain.
void verifyFolder(const std::filesystem::path& folder, PhaseTimes& phases);

} // namespace capturetool
