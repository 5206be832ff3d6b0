// How a strip's verdict joins the whole's: its own problems, and its record
// against the verifier's strip layout (StripLayout.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/verify/CaptureFolder.h"

namespace verify {

// Adds strip `number`'s own problems (`part`, its verdict) to `problems`,
// each as "strip 0002: ...", and, when `sized` (its record's sizes can be
// used), a line if its record is not of a capture of the whole's full
// `width` and the strip's rows of its `height`.
void addStripVerdict(std::uint64_t number, const CaptureVerdict& part, bool sized, std::uint64_t width,
                     std::uint64_t height, std::vector<std::string>& problems);

} // namespace verify
