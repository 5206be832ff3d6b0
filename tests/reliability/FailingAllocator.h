// A replacement of every form of the global operator new and delete for
// one test program: while armed, it counts the allocations made and can
// make the n-th of them fail (the throwing forms throw std::bad_alloc, the
// nothrow forms return null). Allocations inside a Paused scope are not
// counted: the host's and the colour engine's own bookkeeping.
#pragma once

#include <cstddef>

namespace failing_allocator {

// Starts counting from 0; the `failAt`-th allocation (from 1) fails, none when 0.
void arm(std::size_t failAt);
void disarm();
// Allocations counted since arm().
std::size_t counted();
// Whether the armed failure has happened.
bool failed();
// Called once, at the moment the failure is injected (paused, so it may
// allocate); null for none.
void onFailure(void (*hook)());

class Paused {
public:
    Paused() noexcept;
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
};

} // namespace failing_allocator
