/*
 * Implements the guarded mapping with mmap and mprotect, as one block that the destructor unmaps
 * whole.
 */
#include "simhost/memory/GuardedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace simhost {

std::size_t GuardedPages::pageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

GuardedPages::GuardedPages(std::size_t usableBytes) {
    const std::size_t page = pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192, and 0 stays 0, leaving
    // just the guard page.
    usableLength_ = (usableBytes + page - 1) / page * page;
    void* mapping = ::mmap(nullptr, usableLength_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::runtime_error(std::string("mmap of guarded pages failed: ") + std::strerror(errno));
    }
    base_ = static_cast<unsigned char*>(mapping);
    if (::mprotect(base_ + usableLength_, page, PROT_NONE) != 0) {
        // Saved first because munmap may overwrite errno. The unmapping is needed here since a
        // throwing constructor gets no destructor call.
        const int error = errno;
        ::munmap(base_, usableLength_ + page);
        throw std::runtime_error(std::string("mprotect of the guard page failed: ") + std::strerror(error));
    }
}

GuardedPages::~GuardedPages() {
    ::munmap(base_, usableLength_ + pageSize());
}

} // namespace simhost
