/*
 * Reads the process's present and peak resident memory from Linux's /proc, in bytes, and can reset
 * the peak.
 */
#include <fstream>
#include <string>

#include "bench/ProcessMemory.h"

MemorySnapshot processMemory() {
    MemorySnapshot snapshot;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        std::uint64_t kib = 0;
        if (key == "VmRSS:" && status >> kib) {
            snapshot.current = kib * 1024;
        } else if (key == "VmHWM:" && status >> kib) {
            snapshot.peak = kib * 1024;
        }
        // Drops the unit and any unread values, so the next word read is a line's key.
        status.ignore(1 << 16, '\n');
    }
    return snapshot;
}

bool resetPeakMemory() {
    // "5" resets the peak resident set size to the present one (Linux 4.0 on).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Forces the write now, so a refusal shows in the returned state.
    clear.flush();
    return static_cast<bool>(clear);
}
