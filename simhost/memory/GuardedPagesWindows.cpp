/*
 * Implements the guarded mapping with VirtualAlloc and VirtualProtect, as one block that the
 * destructor releases whole.
 */
#include "simhost/memory/GuardedPages.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace simhost {

std::size_t GuardedPages::pageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

GuardedPages::GuardedPages(std::size_t usableBytes) {
    const std::size_t page = pageSize();
    usableLength_ = (usableBytes + page - 1) / page * page;
    void* mapping = VirtualAlloc(nullptr, usableLength_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr) {
        throw std::runtime_error("VirtualAlloc of guarded pages failed: error " + std::to_string(GetLastError()));
    }
    base_ = static_cast<unsigned char*>(mapping);
    // VirtualProtect fails without somewhere to store the old protection, even though the value is
    // not used.
    DWORD previous = 0;
    if (VirtualProtect(base_ + usableLength_, page, PAGE_NOACCESS, &previous) == 0) {
        const DWORD error = GetLastError();
        // MEM_RELEASE requires size 0 and the address VirtualAlloc returned. The error is read
        // beforehand because this call may replace it.
        VirtualFree(base_, 0, MEM_RELEASE);
        throw std::runtime_error("VirtualProtect of the guard page failed: error " + std::to_string(error));
    }
}

GuardedPages::~GuardedPages() {
    VirtualFree(base_, 0, MEM_RELEASE);
}

} // namespace simhost
