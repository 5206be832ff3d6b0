// The memory of one structure that the host hands a module: exactly the
// structure's size, every byte a known pattern until the host sets the
// fields it fills, so that a module's stray write shows against the pattern
// and a read past the end has nothing to find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "simhost/memory/GuardedPages.h"

namespace simhost {

enum class StructurePlacement : std::uint8_t {
    Heap,    // a heap block of exactly the structure's size (the sanitizers see a read past it)
    PageEnd, // the structure ends exactly where an inaccessible page begins (a read past it faults)
};

class StructureMemory {
public:
    StructureMemory(std::size_t size, StructurePlacement placement, std::uint8_t pattern);
    StructureMemory(StructureMemory&&) noexcept = default;
    StructureMemory& operator=(StructureMemory&&) noexcept = default;
    ~StructureMemory() = default;

    [[nodiscard]] unsigned char* bytes() const { return bytes_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // The structure of type T that these bytes hold. The bytes were made
    // for it: sizeof(T) of them, aligned for any host structure.
    template <class T>
    [[nodiscard]] T* as() const {
        static_assert(alignof(T) <= 8);
        return reinterpret_cast<T*>(bytes_);
    }

private:
    std::unique_ptr<unsigned char[]> heap_; // Heap placement
    std::unique_ptr<GuardedPages> pages_;   // PageEnd placement
    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Memory for a structure of type T.
template <class T>
StructureMemory structureMemory(StructurePlacement placement, std::uint8_t pattern) {
    static_assert(sizeof(T) % 8 == 0, "a structure that ends at a page boundary starts 8-aligned only if its size "
                                      "is a multiple of 8");
    return StructureMemory(sizeof(T), placement, pattern);
}

} // namespace simhost
