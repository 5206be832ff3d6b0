// How the capture tool cuts a region over the pixels one capture holds (the
// module's limit, kMaxCapturePixels) into full-width strips, each captured
// into its own folder (CapturePaths.h): maxCapturePixels / width rows each,
// rounded down, the last one the rest.
//
// The verify command does not take this layout: it checks a folder by its
// own copy of the limit and its own arithmetic (tools/verify/StripLayout.h),
// so that a fault here is written by the tool and refused by the verifier
// (tests/tools/PlantedLayoutTest.cpp builds this file with one).
#pragma once

#include <cstdint>

#include "tools/common/Region.h"

namespace capturefolder {

// Rows in every strip but the last of a region `width` pixels wide; 0 when
// one row alone is more than a capture holds.
std::uint64_t rowsPerStrip(std::uint64_t width);

// How many strips a width x height region takes; 0 when it cannot be cut.
std::uint64_t stripCount(std::uint64_t width, std::uint64_t height);

// The rows of strip `number` (from 1 to the count) of a width x height region.
std::uint64_t stripRows(std::uint64_t width, std::uint64_t height, std::uint64_t number);

// Strip `number` (from 1 to the count) of `region`, in its coordinates: the
// full width, its rows.
toolcommon::Region stripRegion(const toolcommon::Region& region, std::uint64_t number);

} // namespace capturefolder
