// A layer between the module and the simulated host that pauses the
// allocation count for the length of every host call: the host's own work
// (its call log, its checks) allocates, and only what the module and the
// standard library on its behalf allocate is to fail. The module sees the
// same operations with the same results; only the function tables are this
// layer's.
#pragma once

#include "host/ExportRecord.h"

namespace reliability {

// Puts the layer into `record` (for SimulatedHost::editRecord): its
// SPBasicSuite and ChannelPortProcs, and, through them, its descriptor and
// colour-space suites. One record at a time.
void routeHostCallsUncounted(ExportRecord& record);

} // namespace reliability
