// What a capture writes into its output folder, told before it starts, for
// the room check (OutputFolder::checkRoom).
#pragma once

#include <cstdint>

namespace capturetool {

// The bytes a capture of `pixels` writes into its folder, the pictures aside
// (their size is not known before): source.rgba and selection.mask, in
// strips also each strip's, and room for the records.
std::uint64_t captureBytes(std::uint64_t pixels, bool inStrips);
// The files and folders it makes there, with `strips` strips.
std::uint64_t captureFiles(std::uint64_t strips);

} // namespace capturetool
