#include "simhost/memory/StructureMemory.h"

#include <cstring>

namespace simhost {

StructureMemory::StructureMemory(std::size_t size, StructurePlacement placement, std::uint8_t pattern) : size_(size) {
    if (placement == StructurePlacement::PageEnd) {
        pages_ = std::make_unique<GuardedPages>(size);
        // Every host structure's size is a multiple of 8 (structureMemory
        // asserts it), so its start stays aligned when its end is the page
        // boundary.
        bytes_ = pages_->guardStart() - size;
    } else {
        heap_ = std::make_unique<unsigned char[]>(size);
        bytes_ = heap_.get();
    }
    std::memset(bytes_, pattern, size);
}

} // namespace simhost
