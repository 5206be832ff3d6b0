// Pages that end in an inaccessible page: any read or write one byte past
// the usable pages faults at once. The simulated host places structures at
// the end of such a mapping to prove that a module reads nothing past them.
#pragma once

#include <cstddef>

namespace simhost {

class GuardedPages {
public:
    // Maps enough read-write pages for `usableBytes`, followed by one page
    // that cannot be read or written. Throws std::runtime_error when the
    // system refuses.
    explicit GuardedPages(std::size_t usableBytes);
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The first byte of the inaccessible page: the end of the usable bytes.
    [[nodiscard]] unsigned char* guardStart() const { return base_ + usableLength_; }

    // The system's page size.
    static std::size_t pageSize();

private:
    unsigned char* base_ = nullptr;
    std::size_t usableLength_ = 0; // a whole number of pages
};

} // namespace simhost
