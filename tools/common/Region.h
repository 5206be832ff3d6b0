// A rectangle in document coordinates as the tools carry it: the capture
// tool's --region, the host program's --region and --strip, a strip's rows,
// the manifest's "region". Left, top, right, bottom, right and bottom
// exclusive, each a signed 32-bit number as the host's coordinates are.
//
// Its sizes are 64-bit and exact for any four sides, so no difference wraps;
// an empty or inverted region is 0 wide or 0 high, never less.
#pragma once

#include <cstdint>

#include "host/HostTypes.h"

namespace toolcommon {

struct Region {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // The whole of a document whose bounds are `bounds`: the region every
    // program captures when none is given.
    static constexpr Region wholeOf(const VRect& bounds) noexcept {
        return {bounds.left, bounds.top, bounds.right, bounds.bottom};
    }

    [[nodiscard]] constexpr std::uint64_t width() const noexcept { return span(left, right); }
    [[nodiscard]] constexpr std::uint64_t height() const noexcept { return span(top, bottom); }
    // At most (2^32 - 1)^2, which 64 bits hold.
    [[nodiscard]] constexpr std::uint64_t pixelCount() const noexcept { return width() * height(); }
    [[nodiscard]] constexpr bool empty() const noexcept { return width() == 0 || height() == 0; }

    // Whether no side lies beyond `bounds`' sides: a region that touches
    // their edges is inside. This says nothing of emptiness (empty() does).
    [[nodiscard]] constexpr bool inside(const Region& bounds) const noexcept {
        return left >= bounds.left && top >= bounds.top && right <= bounds.right && bottom <= bounds.bottom;
    }

    friend constexpr bool operator==(const Region&, const Region&) = default;

private:
    static constexpr std::uint64_t span(std::int32_t from, std::int32_t to) noexcept {
        return to > from ? static_cast<std::uint64_t>(std::int64_t{to} - from) : 0;
    }
};

} // namespace toolcommon
