// The memory one capture needs beyond the document the host already holds:
// the growth of the process's peak resident memory over one run, measured in
// a fresh child process of this program so that nothing of other runs
// (allocator caches, earlier peaks) hides or adds to it. The child builds the
// document, loads the module, then takes the resident size, runs one capture
// and takes the peak. Where the platform cannot restart the peak (Windows),
// the peak since process start counts, which can only overstate the growth.
#pragma once

#include <cstdint>
#include <optional>

#include "bench/BenchOptions.h"

// In the parent: the growth in bytes, or nothing when the child failed.
std::optional<std::uint64_t> measurePeakGrowth(CaptureKind kind, std::int32_t side, Runner runner,
                                               const BenchOptions& options, const std::string& resultFile);

// In the child: measures and writes the growth into the probe's result file;
// the process's exit code.
int runMemoryProbe(const MemoryProbeRequest& probe, const BenchOptions& options);
