// Turns a host operation's result code into a failure at the call site.
#pragma once

#include <cstdint>

// Returns when `code` is 0; otherwise raises CaptureFailure with
// "<label>: <code>", the code in signed decimal. A 16-bit host result is
// passed as int16_t and widened here with its sign, so -1715 stays -1715.
void checkHostResult(std::int32_t code, const char* label);
