// The one walk over the strips of a capture in strips: over those a folder
// or a manifest holds, against those the whole's layout asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace capturefolder {

// Walks the strips 1 to `count` that `present` holds (strip numbers from 1,
// in any order, each once; any over `count` are passed by): `visit(number)` for
// each of them, lowest first, and `missing(first, last)` once for each run
// of strips it does not hold, in its place between them. The walk takes a
// step for each strip present, never one for each strip of `count`: a
// record can claim billions of strips.
void walkStrips(std::uint64_t count, std::vector<std::uint64_t> present,
                const std::function<void(std::uint64_t number)>& visit,
                const std::function<void(std::uint64_t first, std::uint64_t last)>& missing);

} // namespace capturefolder
