// A replacement of every form of the global operator new and delete, for
// the native test programs that link this file (one program each, so that
// no other test runs with it): while armed, it counts the allocations made
// and can make the n-th of them fail (the throwing forms throw
// std::bad_alloc, the nothrow forms return null). Allocations inside a
// Paused scope are not counted: the host's and the colour engine's own
// bookkeeping. Natively the module is linked into the program and
// allocates through it; the Windows module has its own runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace failingallocator {

// Which allocations count, and which of them fails.
struct Rule {
    std::size_t failAt = 0;            // the failAt-th counted allocation (from 1) fails; 0: none
    std::optional<std::size_t> size{}; // count only allocations of exactly this many bytes
    bool arraysOnly = false;           // count only the array forms
};

// Starts counting from 0 by `rule`.
void arm(const Rule& rule);
// Every allocation counts; the `failAt`-th (from 1) fails, none when 0.
void arm(std::size_t failAt);
void disarm();
// Allocations counted since arm().
std::size_t counted();
// Whether the armed failure has happened.
bool failed();
// Called once, at the moment the failure is injected (paused, so it may
// allocate); null for none.
void onFailure(void (*hook)());
// While armed, called with the address of each counted block as it is made
// (made true) and of every block given back (made false, counted or not);
// null for none. It must not allocate.
void onBlock(void (*hook)(bool made, std::uintptr_t block));

class Paused {
public:
    Paused() noexcept;
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
};

} // namespace failingallocator
