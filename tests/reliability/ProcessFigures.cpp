/*
 * Takes a snapshot of the process as a row of numbers, one set for Windows and another for the
 * rest. A figure is known only by its index: measureProcess fills the slots in the order names()
 * lists them, and the soak test picks its allowed growth by the same index. The helpers allocate
 * or open little and release it before returning, so that repeated measuring does not itself look
 * like growth.
 */
#include "tests/reliability/ProcessFigures.h"

#if defined(_WIN32)
#include <windows.h>

#include <psapi.h>

#include <cstdint>
#include <vector>
#else
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#endif

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace reliability {

namespace {

#if defined(_WIN32)

std::int64_t heapBusyBytes() {
    std::vector<HANDLE> heaps(64);
    // The return value is the number of heaps even when the array is too small for them, hence the
    // second call with room for all.
    DWORD total = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (total > heaps.size()) {
        heaps.resize(total);
        total = GetProcessHeaps(total, heaps.data());
    }
    std::int64_t busy = 0;
    // The second bound matters if another heap appeared between the two calls and total again
    // exceeds the array.
    for (DWORD i = 0; i < total && i < heaps.size(); ++i) {
        // Locked so that no other thread changes the heap during the walk; a heap that cannot be
        // locked adds nothing to the sum.
        if (!HeapLock(heaps[i])) {
            continue;
        }
        // A zeroed entry starts the walk at the heap's beginning; HeapWalk advances it from there.
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                busy += static_cast<std::int64_t>(entry.cbData);
            }
        }
        HeapUnlock(heaps[i]);
    }
    return busy;
}

// The slot the next new handle gets. Handles are given out lowest free slot
// first, so a handle leaked by each run pushes it up run by run. (The
// system's handle table would count them exactly, but walking it while other
// Wine processes start and end stops Wine's server under all of them.)
std::int64_t nextHandleSlot() {
    const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (probe == nullptr) {
        return -1;
    }
    // Handle values are multiples of 4, so 0x1C is slot 7.
    const auto slot = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(probe) / 4);
    CloseHandle(probe);
    return slot;
}

#else

// With descriptors 0, 1 and 2 open, the listing itself takes a fourth: four entries, result 3.
// Returns -1 if the directory cannot be opened.
std::int64_t openDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return -1;
    }
    std::int64_t entries = 0;
    while (const dirent* entry = readdir(directory)) {
        entries += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return entries - 1; // the listing's own descriptor
}

std::int64_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer replaces malloc, so glibc's own statistics would miss these blocks.
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

#endif

} // namespace

// Changing the order here means changing the indices in measureProcess and in the soak test's
// allowedGrowth.
const std::array<const char*, ProcessFigures::count>& ProcessFigures::names() {
#if defined(_WIN32)
    static const std::array<const char*, count> list{"working set bytes", "commit bytes", "heap busy bytes",
                                                     "next handle slot"};
#else
    static const std::array<const char*, count> list{"resident bytes", "virtual bytes", "live heap bytes",
                                                     "open descriptors", "threads"};
#endif
    return list;
}

// Slots start at 0 and keep it where a memory query fails.
ProcessFigures measureProcess() {
    ProcessFigures figures;
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        figures.values[0] = static_cast<std::int64_t>(memory.WorkingSetSize);
        figures.values[1] = static_cast<std::int64_t>(memory.PagefileUsage);
    }
    figures.values[2] = heapBusyBytes();
    figures.values[3] = nextHandleSlot();
#else
    long pageSize = sysconf(_SC_PAGESIZE);
    long long sizePages = 0;
    long long residentPages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // statm gives total size first, then resident size, both in pages; the figures hold them
        // the other way round.
        if (std::fscanf(statm, "%lld %lld", &sizePages, &residentPages) != 2) {
            sizePages = residentPages = -1;
        }
        // Closed before the heap and descriptors are counted, so the stream shows in neither.
        std::fclose(statm);
    }
    figures.values[0] = residentPages * pageSize;
    figures.values[1] = sizePages * pageSize;
    figures.values[2] = liveHeapBytes();
    figures.values[3] = openDescriptors();
    figures.values[4] = 0;
    // One entry per thread; nothing is subtracted, since listing adds a descriptor but no thread.
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            figures.values[4] += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
#endif
    return figures;
}

} // namespace reliability
