// A capture in one call of the module: the host program's run for the
// whole region, and the run's figures.
#pragma once

#include <optional>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/common/Region.h"
#include "tools/host-program/HostCommandLine.h"

namespace capturetool {

// Captures `region` of the document in one call of the module, and gives the
// run's figures; the host program is given the --region `asked` (none: it
// takes the whole document itself). Throws RunEnded when the module refused.
ModuleFigures captureInOnePiece(const HostCall& call, hostprogram::HostCommandLine hostLine,
                                const std::optional<toolcommon::Region>& asked, const toolcommon::Region& region,
                                PhaseTimes& phases);

} // namespace capturetool
