/*
 * Cuts a region into strips by whole-number arithmetic. rowsPerStrip alone divides the limit by
 * the width; the count, a strip's rows and its place all build on it, so they agree.
 */
#include "tools/capture-folder/StripLayout.h"

#include <algorithm>

#include "request/CaptureRequest.h"

namespace capturefolder {

std::uint64_t rowsPerStrip(std::uint64_t width) {
    const std::uint64_t rows = width == 0 ? 0 : kMaxCapturePixels / width;
#ifdef QBV_PLANTED_LAYOUT_FAULT
    // A test build's planted fault: every strip one row short.
    return rows > 1 ? rows - 1 : rows;
#else
    return rows;
#endif
}

std::uint64_t stripCount(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t rows = rowsPerStrip(width);
    if (rows == 0) return 0;
    return height / rows + (height % rows != 0 ? 1 : 0);
}

std::uint64_t stripRows(std::uint64_t width, std::uint64_t height, std::uint64_t number) {
    const std::uint64_t rows = rowsPerStrip(width);
    // Number counts from 1; at 0 the unsigned subtraction would wrap. With 1000 rows at 300 a
    // strip, strip 4 has 900 above it and gets min(300, 100) = 100.
    const std::uint64_t above = (number - 1) * rows; // the rows of the strips before it
    return std::min(rows, height - above);
}

toolcommon::Region stripRegion(const toolcommon::Region& region, std::uint64_t number) {
    const std::uint64_t width = region.width();
    const std::uint64_t height = region.height();
    toolcommon::Region strip = region;
    // Summed in 64 bits; for a number in range the result lies inside the region, so it fits 32
    // bits again.
    const auto top = std::int64_t{region.top} + static_cast<std::int64_t>((number - 1) * rowsPerStrip(width));
    strip.top = static_cast<std::int32_t>(top);
    strip.bottom = static_cast<std::int32_t>(top + static_cast<std::int64_t>(stripRows(width, height, number)));
    return strip;
}

} // namespace capturefolder
