// The test program's own global operator new, which can be told to fail one
// allocation of a given size. It serves the native build only, where the
// module is linked into the test program and allocates through it; the
// Windows module carries its own C++ runtime, which no test program reaches.
#pragma once

#include <cstddef>

// The next allocation of exactly `bytes` bytes, scalar or array, throws
// std::bad_alloc.
void failNextAllocationOf(std::size_t bytes);

// Whether the failure asked for has happened since.
bool allocationFailureHappened();
