/*
 * Routes each replaced operator new through one counter, which can turn a chosen allocation into a
 * failure, and otherwise serves the memory from malloc or posix_memalign. A run is bracketed by
 * arm() and disarm(), and its results are read with counted() and failed(). The state is plain
 * globals without locking, so counting relies on a single thread.
 */
#include "tests/reliability/FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace failing_allocator {

namespace {

// The program is single-threaded while armed.
bool armed = false;
// A depth rather than a flag, so that Paused scopes can nest: counting resumes only when the
// outermost one ends.
int pauseDepth = 0;
std::size_t count = 0;
std::size_t failAtCount = 0;
bool hasFailed = false;
void (*failureHook)() = nullptr;

// Counts one allocation; true when it is the one to fail.
bool shouldFail() {
    if (!armed || pauseDepth > 0) {
        return false;
    }
    ++count;
    // Equality makes exactly one allocation fail: with failAt 3 the third fails, and the fourth
    // already passes. With 0 nothing matches, because count is at least 1 here.
    if (count != failAtCount) {
        return false;
    }
    hasFailed = true;
    if (failureHook != nullptr) {
        // Keeps the hook's own allocations from being counted, which would move the count past the
        // failing allocation.
        const Paused paused;
        failureHook();
    }
    return true;
}

void* allocate(std::size_t size) {
    if (shouldFail()) {
        return nullptr;
    }
    // malloc(0) may return null, which the operators would take for a failure, so an empty request
    // asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (shouldFail()) {
        return nullptr;
    }
    // posix_memalign refuses alignments below the size of a pointer, so smaller ones are raised:
    // where pointers have 8 bytes, 4 becomes 8.
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*)) {
        align = sizeof(void*);
    }
    void* block = nullptr;
    if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    return block;
}

// Blocks of malloc and of posix_memalign alike.
void release(void* block) noexcept {
    std::free(block);
}

} // namespace

// Resets the count and the failure flag, but neither the hook nor the pause depth.
void arm(std::size_t failAt) {
    count = 0;
    failAtCount = failAt;
    hasFailed = false;
    armed = true;
}

// Leaves count and hasFailed as they are, so both can be read until the next arm().
void disarm() {
    armed = false;
}

std::size_t counted() {
    return count;
}

bool failed() {
    return hasFailed;
}

void onFailure(void (*hook)()) {
    failureHook = hook;
}

Paused::Paused() noexcept {
    ++pauseDepth;
}

Paused::~Paused() {
    --pauseDepth;
}

} // namespace failing_allocator

// --- the replaced operators -------------------------------------------------------

using failing_allocator::allocate;
using failing_allocator::allocateAligned;
using failing_allocator::release;

// A null from allocate, whether injected or from malloc, becomes std::bad_alloc at once. The array
// form below calls allocate itself, so one new expression counts once.
void* operator new(std::size_t size) {
    if (void* block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

// Each form ends in the same free(), which needs neither size nor alignment and accepts null.
// Releases are not counted.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
