// How many bytes the program's heap holds at this moment, for checking that a
// call gave back everything it allocated. Natively under AddressSanitizer the
// sanitizer's own count, otherwise glibc's; in the Windows build the busy
// blocks of every heap of the process, which includes the C runtime's heap
// that the module allocates from.
#pragma once

#include <cstdint>
#include <functional>

std::uint64_t heapBytesInUse();

// The heap bytes that `call` left allocated: negative when it freed more
// than it allocated.
std::int64_t heapGrowthOver(const std::function<void()>& call);
