// A write of every byte to a descriptor (POSIX), for the tools and the
// benchmarks: a write the system cuts short or a signal interrupts goes on
// where it stopped.
#pragma once

#include <cstddef>

namespace toolcommon {

// Writes the `size` bytes at `bytes` to `fd`, retrying EINTR and short
// writes: 0 once all are written, or -1 with errno set (ENOSPC when a write
// took none of them).
int writeAll(int fd, const void* bytes, std::size_t size) noexcept;

} // namespace toolcommon
