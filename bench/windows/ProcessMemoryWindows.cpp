#include <windows.h>

#include <psapi.h>

#include "bench/ProcessMemory.h"

MemorySnapshot processMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    MemorySnapshot snapshot;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        snapshot.current = counters.WorkingSetSize;
        snapshot.peak = counters.PeakWorkingSetSize;
    }
    return snapshot;
}

bool resetPeakMemory() {
    return false; // Windows keeps the peak working set for the life of the process
}
