// The walk over the strips of a capture in strips, one for the judging with
// a manifest and without one, and how a strip's verdict joins the whole's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/verify/CaptureFolder.h"

namespace verify {

// Walks the strips 1 to `count` that `present` holds (strip numbers from 1,
// in any order, each once; any over `count` are passed by): `visit(number)` for
// each of them, lowest first, and `missing(first, last)` once for each run
// of strips it does not hold, in its place between them. The walk takes a
// step for each strip present, never one for each strip of `count`: a
// record can claim billions of strips.
void walkStrips(std::uint64_t count, std::vector<std::uint64_t> present,
                const std::function<void(std::uint64_t number)>& visit,
                const std::function<void(std::uint64_t first, std::uint64_t last)>& missing);

// Adds strip `number`'s own problems (`part`, its verdict) to `problems`,
// each as "strip 0002: ...", and, when `sized` (its record's sizes can be
// used), a line if its record is not of a capture of the whole's full
// `width` and the strip's rows of its `height`.
void addStripVerdict(std::uint64_t number, const CaptureVerdict& part, bool sized, std::uint64_t width,
                     std::uint64_t height, std::vector<std::string>& problems);

} // namespace verify
