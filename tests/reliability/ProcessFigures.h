// What this process holds at one moment: its memory and its open handles,
// measured from the outside of the code under test.
//
// Natively: resident and virtual size from /proc/self/statm, live heap
// bytes from the allocator (AddressSanitizer's count under the sanitizers,
// else glibc's mallinfo2), and the open file descriptors in /proc/self/fd.
// In the Windows build under Wine: the working set and the commit charge
// from GetProcessMemoryInfo, the busy bytes of every process heap by
// HeapWalk, and the slot a new handle gets, which leaked handles push up
// (Wine answers GetProcessHandleCount with 0 whatever is open).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace reliability {

struct ProcessFigures {
#if defined(_WIN32)
    static constexpr std::size_t count = 4;
#else
    static constexpr std::size_t count = 5;
#endif
    // In the order of names().
    std::array<std::int64_t, count> values{};

    // Names of the figures of this build, with their unit.
    static const std::array<const char*, count>& names();
};

ProcessFigures measureProcess();

} // namespace reliability
