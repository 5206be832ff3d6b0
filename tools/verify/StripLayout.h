// The strip layout of a region over the pixels one capture holds, as the
// verifier judges it: the region cut into full-width strips of
// maxCapturePixels / width rows, rounded down, the last one the rest, each
// captured into its own folder strips/0001, strips/0002, ... beside the
// joined files of the whole. The capture tool cuts its strips by the folder
// model's layout (tools/capture-folder/StripLayout.h); the arithmetic here is
// the verifier's own, written apart from that one, so that a fault in the
// model's is refused here (tests/tools/PlantedLayoutTest.cpp). The verifier's
// messages name the limit by the constant below; a test checks that it is
// the module's.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture-folder/CapturePaths.h"

namespace verify {

// The most pixels one capture holds (4096 x 4096). The verifier's own copy
// of the module's kMaxCapturePixels, on purpose: a verifier that took the
// module's constant would accept whatever that constant let through, so it
// could not catch the constant being wrong. A test checks that the two
// agree (tests/tools/VerifyTest.cpp).
inline constexpr std::uint64_t maxCapturePixels = 16'777'216;

// " is more than the N pixels a capture holds", N the limit above: how the
// verifier's messages name it.
inline std::string moreThanACaptureHolds() {
    return " is more than the " + std::to_string(maxCapturePixels) + " pixels a capture holds";
}

// The problem of a record `width` pixels wide, whose one row is already
// more than a capture holds.
inline std::string noStripHoldsARow(std::uint64_t width) {
    return "the result record's width " + std::to_string(width) + moreThanACaptureHolds() + ": no strip can hold a row";
}

// Rows in every strip but the last of a region `width` pixels wide; 0 when
// one row alone is more than a capture holds.
constexpr std::uint64_t rowsPerStrip(std::uint64_t width) {
    return width == 0 ? 0 : maxCapturePixels / width;
}

// How many strips a width x height region takes; 0 when it cannot be cut.
constexpr std::uint64_t stripCount(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t rows = rowsPerStrip(width);
    return rows == 0 ? 0 : (height + rows - 1) / rows;
}

// The rows of strip `number` (from 1) of a width x height region.
constexpr std::uint64_t stripRows(std::uint64_t width, std::uint64_t height, std::uint64_t number) {
    const std::uint64_t rows = rowsPerStrip(width);
    return number < stripCount(width, height) ? rows : height - (number - 1) * rows;
}

// "strip 0002", or "strips 0003 to 0006": strips first to last, for a message.
inline std::string stripSpan(std::uint64_t first, std::uint64_t last) {
    using capturefolder::stripFolderName;
    return first == last ? "strip " + stripFolderName(first)
                         : "strips " + stripFolderName(first) + " to " + stripFolderName(last);
}

} // namespace verify
