// The line a person reads at the end of a capture: what was captured, how
// large, with which selection, where, the verdict and the time, as in
//
//   captured photo.png (640 x 480, RGB 8-bit, no selection) into /tmp/run1: consistent, 52 ms
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/common/Region.h"

namespace capturetool {

struct CapturedFacts {
    std::filesystem::path image;              // as given: "-" for standard input
    std::filesystem::path mask;               // empty without one
    std::optional<toolcommon::Region> region; // the --region asked; none for the whole image
    std::uint32_t width = 0;                  // of the capture
    std::uint32_t height = 0;
    std::string mode;       // "RGB 8-bit"
    std::size_t strips = 0; // 0 for a capture in one piece
    bool selection = false; // the selection was captured
    std::filesystem::path folder;
};

// The line for `facts`, the run having taken `seconds` in all.
std::string describeCapture(const CapturedFacts& facts, double seconds);

// "52 ms" under a second, "2.3 s" from there.
std::string describeDuration(double seconds);

} // namespace capturetool
