#include "tests/color/engine/ArrayAllocationFault.h"

#include <array>
#include <new>

#include "platform/native/ColorManagementControl.h"

namespace arrayallocation {
namespace {

// Plain storage: the hooks below run inside operator new[] and must not allocate.
struct Watch {
    bool active = false;
    std::size_t bytes = 0;
    int failing = 0;
    int seen = 0;
    std::array<Event, 32> events{};
    std::size_t eventCount = 0;
};

Watch& state() {
    static Watch watch;
    return watch;
}

void note(bool made, const void* address) {
    Watch& watch = state();
    if (watch.eventCount < watch.events.size()) {
        watch.events[watch.eventCount++] = Event{made, address, icm::substitute::controller().calls.size()};
    }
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

} // namespace

void watch(std::size_t bytes, int failing) {
    state() = Watch{};
    state().active = true;
    state().bytes = bytes;
    state().failing = failing;
}

void stopWatching() {
    state().active = false;
}

std::vector<Event> events() {
    const Watch& watch = state();
    return std::vector<Event>(watch.events.begin(),
                              watch.events.begin() + static_cast<std::ptrdiff_t>(watch.eventCount));
}

} // namespace arrayallocation

void* operator new[](std::size_t size) {
    auto& watch = arrayallocation::state();
    if (!watch.active || size != watch.bytes) {
        return ::operator new(size);
    }
    if (++watch.seen == watch.failing) {
        throw std::bad_alloc();
    }
    void* address = ::operator new(size);
    arrayallocation::note(true, address);
    return address;
}

void operator delete[](void* address) noexcept {
    if (address != nullptr && arrayallocation::state().active && arrayallocation::isLiveWatched(address)) {
        arrayallocation::note(false, address);
    }
    ::operator delete(address);
}

void operator delete[](void* address, std::size_t) noexcept {
    operator delete[](address);
}
