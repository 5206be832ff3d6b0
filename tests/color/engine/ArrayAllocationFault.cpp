#include "tests/color/engine/ArrayAllocationFault.h"

#include <array>

#include "platform/native/ColorEngineTestSeam.h"
#include "tests/support/FailingAllocator.h"

namespace arrayallocation {
namespace {

// Plain storage: the hook below runs inside operator new[] and delete[] and
// must not allocate.
struct Watch {
    std::array<Event, 32> events{};
    std::size_t eventCount = 0;
};

Watch& state() {
    static Watch watch;
    return watch;
}

bool isLiveWatched(const void* address) {
    const Watch& watch = state();
    bool live = false;
    for (std::size_t i = 0; i < watch.eventCount; ++i) {
        if (watch.events[i].address == address) {
            live = watch.events[i].made;
        }
    }
    return live;
}

// A counted array made, or any block given back: only watched arrays are noted.
void note(bool made, std::uintptr_t block) {
    const void* address = reinterpret_cast<const void*>(block);
    Watch& watch = state();
    if ((made || isLiveWatched(address)) && watch.eventCount < watch.events.size()) {
        watch.events[watch.eventCount++] = Event{made, address, icm::substitute::controller().calls.size()};
    }
}

} // namespace

void watch(std::size_t bytes, int failing) {
    state() = Watch{};
    failingallocator::onBlock(&note);
    failingallocator::arm({.failAt = static_cast<std::size_t>(failing), .size = bytes, .arraysOnly = true});
}

void stopWatching() {
    failingallocator::disarm();
    failingallocator::onBlock(nullptr);
}

std::vector<Event> events() {
    const Watch& watch = state();
    return std::vector<Event>(watch.events.begin(),
                              watch.events.begin() + static_cast<std::ptrdiff_t>(watch.eventCount));
}

} // namespace arrayallocation
