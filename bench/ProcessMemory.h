// How much memory this process holds now and has held at most: the resident
// set (natively VmRSS and VmHWM, on Windows the working set and its peak).
#pragma once

#include <cstdint>

struct MemorySnapshot {
    std::uint64_t current = 0; // bytes resident now
    std::uint64_t peak = 0;    // the most bytes resident so far (since the last reset)
};

MemorySnapshot processMemory();

// Makes the peak start again from what is resident now, where the platform
// allows it; false where it does not (then the peak counts from process start).
bool resetPeakMemory();
