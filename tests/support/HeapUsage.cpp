/*
 * Measures how many bytes the heap holds and, by measuring on both sides of a call, how many the
 * call left behind. The build picks the source: a walk over the process's Windows heaps, the
 * sanitizer's count, or mallinfo2.
 */
#include "tests/support/HeapUsage.h"

#if defined(_WIN32)
#include <windows.h>

#include <vector>

std::uint64_t heapBytesInUse() {
    std::vector<HANDLE> heaps(16);
    for (;;) {
        const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        // A count above the array's size means it was too small, so it grows and asks again.
        if (count <= heaps.size()) {
            heaps.resize(count);
            break;
        }
        heaps.resize(count);
    }
    std::uint64_t busy = 0;
    for (const HANDLE heap : heaps) {
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                busy += entry.cbData;
            }
        }
    }
    return busy;
}

#elif defined(__SANITIZE_ADDRESS__)
#include <cstddef>

// The sanitizer runtime's count of the bytes allocated and not yet freed
// (GCC ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

std::uint64_t heapBytesInUse() {
    return __sanitizer_get_current_allocated_bytes();
}

#else
#include <malloc.h>

std::uint64_t heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that were mapped on their own; hblkhd adds those.
    return info.uordblks + info.hblkhd;
}
#endif

std::int64_t heapGrowthOver(const std::function<void()>& call) {
    const std::uint64_t before = heapBytesInUse();
    call();
    const std::uint64_t after = heapBytesInUse();
    // Signed before subtracting: 100 bytes before and 60 after give -40.
    return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}
