// One capture, in order: the output folder, the decode and what can be
// judged of it, the host program, the document file, the build folder, the
// run in one piece or in strips, the files and pictures, the manifest, the
// verdict and the swap into place.
#pragma once

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CaptureSummary.h"

namespace capturetool {

// Captures as `options` say and gives what was captured where, for the
// run's last line. Throws RunEnded where it stops (and the errors main
// turns into endings: ImageError, OutputFolderError, ...).
CapturedFacts captureImage(const CaptureOptions& options, PhaseTimes& phases);

} // namespace capturetool
