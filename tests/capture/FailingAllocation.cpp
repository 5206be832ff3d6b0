/*
 * Replaces the global new and delete with malloc and free; both forms of new go through one
 * function, which a test can arm to throw once.
 */
#include "tests/capture/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t failingSize = 0;
bool armed = false;
bool happened = false;

void* allocate(std::size_t bytes) {
    if (armed && bytes == failingSize) {
        // Disarmed before the throw, so the next request of the same size succeeds.
        armed = false;
        happened = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which the check below would take for exhausted memory.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void failNextAllocationOf(std::size_t bytes) {
    failingSize = bytes;
    armed = true;
    happened = false;
}

bool allocationFailureHappened() {
    return happened;
}

void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
