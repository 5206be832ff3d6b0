// Through the program's replaced operator new (tests/support/FailingAllocator.h):
// one array allocation of a given size can be made to fail with
// std::bad_alloc, and the arrays of that size are recorded as they are made
// and given back, measured in colour engine calls made so far, so that a
// test can place them among those calls.
#pragma once

#include <cstddef>
#include <vector>

namespace arrayallocation {

struct Event {
    bool made = false; // true: allocated; false: given back
    const void* address = nullptr;
    std::size_t engineCalls = 0; // engine calls recorded before this event
};

// From now on, watches arrays of exactly `bytes` bytes; the `failing`-th of
// them (counted from 1; 0: none) is refused with std::bad_alloc.
void watch(std::size_t bytes, int failing = 0);
void stopWatching();
// What happened to watched arrays since watch(), in order.
std::vector<Event> events();

} // namespace arrayallocation
