// The validated capture request, read from the script's descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostTypes.h"

// The rectangle to capture, in document coordinates: the host's own VRect,
// so that it goes to the host unchanged. bottom and right are exclusive.
using CaptureRegion = VRect;

// The most pixels that one capture covers: 4,096 x 4,096. The two buffers
// take 5 bytes a pixel, 80 MiB at this size, and every count derived from it
// (bytes of the pixel file, colours of a conversion) fits in 32 bits.
inline constexpr std::uint64_t kMaxCapturePixels = 16'777'216;

// The longest output directory text that a request may carry, in bytes.
// Decoded it gives at most as many UTF-16 units, so every output path stays
// below the 32,767 units of Windows' longest (extended-length) path.
inline constexpr std::uint32_t kMaxEncodedOutputPathBytes = 16'000;

// Columns, rows and pixels of a region that passed the request's checks
// (at least 1 x 1, at most kMaxCapturePixels): exact, nothing wraps.
constexpr std::int32_t regionWidth(const CaptureRegion& region) noexcept {
    return region.right - region.left;
}
constexpr std::int32_t regionHeight(const CaptureRegion& region) noexcept {
    return region.bottom - region.top;
}
constexpr std::uint64_t regionPixelCount(const CaptureRegion& region) noexcept {
    return static_cast<std::uint64_t>(regionWidth(region)) * static_cast<std::uint64_t>(regionHeight(region));
}

struct CaptureRequest {
    std::string encodedOutputPath; // the output directory as sent: percent-encoded UTF-8, 1 to 16,000 bytes
    CaptureRegion region{};        // inside the document's bounds, 1 to kMaxCapturePixels pixels
    bool includeSelection = true;  // whether the selection is read into the mask

    [[nodiscard]] constexpr std::int32_t width() const noexcept { return regionWidth(region); }
    [[nodiscard]] constexpr std::int32_t height() const noexcept { return regionHeight(region); }
    [[nodiscard]] constexpr std::uint64_t pixelCount() const noexcept { return regionPixelCount(region); }
};
