/*
 * Replaces the global operator new and delete with versions over malloc and posix_memalign that
 * can count allocations and make a chosen one fail. The new forms go through allocate() or
 * allocateAligned(), which ask counts() whether the armed rule covers the request and shouldFail()
 * whether it is the one to refuse; the delete forms end in release(). Rule, counter and hooks are
 * plain globals, so arm() comes before the allocations to be counted, and counted() and failed()
 * can still be read after disarm().
 */
#include "tests/support/FailingAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace failingallocator {

namespace {

// The program is single-threaded while armed.
bool armed = false;
// A depth, not a flag, so that Paused scopes may nest: counting resumes when the outermost one
// ends.
int pauseDepth = 0;
std::size_t count = 0;
// The armed rule, in plain fields.
std::size_t failAtCount = 0;
bool sizeFilter = false;
std::size_t sizeCounted = 0;
bool arraysOnly = false;
bool hasFailed = false;
void (*failureHook)() = nullptr;
void (*blockHook)(bool, std::uintptr_t) = nullptr;

// An allocation that does not count is still served, but it moves no counter and is not shown to
// the block hook when made.
bool counts(std::size_t size, bool array) {
    return armed && pauseDepth == 0 && (!sizeFilter || sizeCounted == size) && (array || !arraysOnly);
}

// Counts one counted allocation; true when it is the one to fail.
bool shouldFail() {
    // Raised before the comparison, so numbers start at 1 and a failAtCount of 0 matches nothing.
    // With 3, the first two counted allocations succeed, the third fails and the fourth succeeds
    // again.
    ++count;
    if (count != failAtCount) {
        return false;
    }
    // Set before the hook runs, so failed() is already true inside it.
    hasFailed = true;
    if (failureHook != nullptr) {
        // Without the pause, allocations made by the hook would be counted as the program's.
        const Paused paused;
        failureHook();
    }
    return true;
}

// A block made for a counted allocation, shown to the block hook.
void* made(void* block) {
    if (block != nullptr && blockHook != nullptr) {
        blockHook(true, reinterpret_cast<std::uintptr_t>(block));
    }
    return block;
}

void* allocate(std::size_t size, bool array) {
    const bool counted = counts(size, array);
    if (counted && shouldFail()) {
        return nullptr;
    }
    // malloc(0) may return null, which the operators would take for a failure; one byte gives a
    // real address.
    void* block = std::malloc(size == 0 ? 1 : size);
    return counted ? made(block) : block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment, bool array) {
    const bool counted = counts(size, array);
    if (counted && shouldFail()) {
        return nullptr;
    }
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign takes only multiples of the pointer size: an alignment of 4 becomes 8 on a
    // 64-bit system.
    if (align < sizeof(void*)) {
        align = sizeof(void*);
    }
    void* block = nullptr;
    if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    return counted ? made(block) : block;
}

// Blocks of malloc and of posix_memalign alike.
void release(void* block) noexcept {
    // The hook runs before free, while the address still belongs to this block.
    if (block != nullptr && armed && blockHook != nullptr) {
        blockHook(false, reinterpret_cast<std::uintptr_t>(block));
    }
    std::free(block);
}

} // namespace

void arm(const Rule& rule) {
    count = 0;
    failAtCount = rule.failAt;
    sizeFilter = rule.size.has_value();
    sizeCounted = rule.size.value_or(0);
    arraysOnly = rule.arraysOnly;
    hasFailed = false;
    armed = true;
}

void arm(std::size_t failAt) {
    // The other fields keep their defaults: no size filter, and single objects count as well as
    // arrays.
    arm(Rule{failAt});
}

void disarm() {
    // Leaves the count and the failure mark as they are, to be read afterwards.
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

void onBlock(void (*hook)(bool, std::uintptr_t)) {
    blockHook = hook;
}

Paused::Paused() noexcept {
    ++pauseDepth;
}

Paused::~Paused() {
    --pauseDepth;
}

} // namespace failingallocator

// --- the replaced operators -------------------------------------------------------

using failingallocator::allocate;
using failingallocator::allocateAligned;
using failingallocator::release;

void* operator new(std::size_t size) {
    if (void* block = allocate(size, false)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* block = allocate(size, true)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, true);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment, false)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment, true)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment, false);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment, true);
}

// clang-format off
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
// clang-format on
