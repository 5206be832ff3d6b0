// The validated capture request, read from the script's descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/HostTypes.h"

// The rectangle to capture, in document coordinates, laid out like the
// host's VRect so that it goes to the host unchanged. bottom and right are
// exclusive.
struct CaptureRegion {
    std::int32_t top;
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
};

static_assert(sizeof(CaptureRegion) == sizeof(VRect) && offsetof(CaptureRegion, top) == offsetof(VRect, top) &&
              offsetof(CaptureRegion, left) == offsetof(VRect, left) &&
              offsetof(CaptureRegion, bottom) == offsetof(VRect, bottom) &&
              offsetof(CaptureRegion, right) == offsetof(VRect, right));

// The most pixels that one capture covers (4,096 x 4,096).
inline constexpr std::uint64_t kMaxCapturePixels = 16'777'216;

// The longest output directory text that a request may carry, in bytes.
inline constexpr std::uint32_t kMaxEncodedOutputPathBytes = 16'000;

struct CaptureRequest {
    bool dirty = true;               // the script's value for the host's dirty flag
    std::string encodedOutputPath;   // the output directory as sent: percent-encoded UTF-8
    CaptureRegion region{};          // inside the document's bounds
    std::int32_t width = 0;          // region.right - region.left, at least 1
    std::int32_t height = 0;         // region.bottom - region.top, at least 1
    std::uint64_t pixelCount = 0;    // width * height, at most kMaxCapturePixels
    bool includeSelection = true;    // whether the selection is read into the mask
};
