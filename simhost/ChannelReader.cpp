/*
 * Validates a pixel read request and then copies channel samples into the memory that request
 * describes. checkReadRequest must come first: it reports the first broken rule as text, and
 * writeChannelSamples repeats none of its tests, relying on them for non-zero divisors, whole-byte
 * steps and source coordinates inside the document. Rectangles of equal size take a direct row
 * walk, others look up each sample through HostDocument::sample. The rectangle helpers treat
 * bottom and right as exclusive. No state is kept between calls.
 */
#include "simhost/ChannelReader.h"

#include <algorithm>

namespace simhost {

// Rectangles that do not meet give crossed edges rather than a special value: columns 0 to 4 and 6
// to 9 yield left 6, right 4, which isEmpty recognises.
VRect intersect(const VRect& a, const VRect& b) {
    return VRect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                 std::min(a.right, b.right)};
}

bool isEmpty(const VRect& rect) {
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

bool sameRect(const VRect& a, const VRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

namespace {

// Compares edges only, with no special case for an empty `inner`, so callers test isEmpty first.
bool inside(const VRect& inner, const VRect& outer) {
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

} // namespace

std::optional<std::string> checkReadRequest(const VRect& bounds, const PSScaling& scaling, const VRect& writeRect,
                                            const PixelMemoryDesc& destination) {
    if (isEmpty(scaling.sourceRect)) {
        return "sourceRect is empty";
    }
    if (!inside(scaling.sourceRect, bounds)) {
        return "sourceRect reaches outside the document bounds";
    }
    // Also keeps the divisions by the target size in writeChannelSamples away from zero.
    if (isEmpty(scaling.destinationRect)) {
        return "destinationRect is empty";
    }
    // An empty writeRect is allowed wherever it lies, since it writes nothing; the memory
    // description is still checked below.
    if (!isEmpty(writeRect) && !inside(writeRect, scaling.destinationRect)) {
        return "writeRect reaches outside destinationRect";
    }
    if (destination.data == nullptr) {
        return "PixelMemoryDesc.data is null";
    }
    if (destination.depth != 8) {
        return "PixelMemoryDesc.depth is " + std::to_string(destination.depth) + ", not 8";
    }
    // Offset and both steps must be multiples of 8 so that dividing a bit position by 8 loses
    // nothing.
    if (destination.bitOffset < 0 || destination.bitOffset % 8 != 0) {
        return "PixelMemoryDesc.bitOffset " + std::to_string(destination.bitOffset) + " is not a whole byte";
    }
    if (destination.colBits < 8 || destination.colBits % 8 != 0) {
        return "PixelMemoryDesc.colBits " + std::to_string(destination.colBits) + " is not a positive whole byte";
    }
    if (destination.rowBits < 8 || destination.rowBits % 8 != 0) {
        return "PixelMemoryDesc.rowBits " + std::to_string(destination.rowBits) + " is not a positive whole byte";
    }
    if (!isEmpty(writeRect)) {
        const std::int64_t rowWidth = std::int64_t{writeRect.right} - writeRect.left;
        // Ten columns at colBits 32 need rowBits of at least 320. The product is taken in 64 bits,
        // so large rectangles do not overflow it.
        if (std::int64_t{destination.rowBits} < rowWidth * destination.colBits) {
            return "PixelMemoryDesc.rowBits is shorter than a row of writeRect, so rows overlap";
        }
        // Both steps are positive by now, so the top-left sample has the lowest address and
        // testing it covers the whole rectangle.
        const std::int64_t first = std::int64_t{writeRect.top} * destination.rowBits +
                                   std::int64_t{writeRect.left} * destination.colBits + destination.bitOffset;
        if (first < 0) {
            return "the first sample would go before PixelMemoryDesc.data";
        }
    }
    return std::nullopt;
}

void writeChannelSamples(const HostDocument& document, const Channel& channel, const PSScaling& scaling,
                         const VRect& rect, const PixelMemoryDesc& destination) {
    const VRect& source = scaling.sourceRect;
    const VRect& target = scaling.destinationRect;
    const std::int64_t sourceWidth = std::int64_t{source.right} - source.left;
    const std::int64_t sourceHeight = std::int64_t{source.bottom} - source.top;
    const std::int64_t targetWidth = std::int64_t{target.right} - target.left;
    const std::int64_t targetHeight = std::int64_t{target.bottom} - target.top;
    auto* bytes = static_cast<std::uint8_t*>(destination.data);
    // Only the sizes matter here; the two rectangles may still sit at different positions.
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        // Unscaled: walk each source row and step through memory by colBits.
        const std::int64_t documentWidth = document.width();
        const std::int64_t columnStep = destination.colBits / 8;
        for (std::int64_t y = rect.top; y < rect.bottom; ++y) {
            // Goes from destination to document coordinates, then to a row of the plane: with
            // target.top 0, source.top 12 and bounds.top 10, y 3 reads plane row 5.
            const std::int64_t sourceY = source.top + (y - target.top) - document.bounds.top;
            const std::int64_t sourceX = source.left + (rect.left - target.left) - document.bounds.left;
            // Reads straight from the plane without the range check of HostDocument::sample, so
            // the channel must hold a sample for each document pixel.
            const std::uint8_t* from =
                channel.sampleBytes().data() + static_cast<std::size_t>(sourceY * documentWidth + sourceX);
            std::int64_t to =
                (y * destination.rowBits + std::int64_t{rect.left} * destination.colBits + destination.bitOffset) / 8;
            for (std::int64_t x = rect.left; x < rect.right; ++x) {
                bytes[to] = *from++;
                to += columnStep;
            }
        }
        return;
    }
    for (std::int64_t y = rect.top; y < rect.bottom; ++y) {
        // The offset is never negative, so the division rounds down, and it stays below
        // sourceHeight: 3 source rows over 6 target rows give 0, 0, 1, 1, 2, 2.
        const auto sourceY = static_cast<std::int32_t>(source.top + (y - target.top) * sourceHeight / targetHeight);
        for (std::int64_t x = rect.left; x < rect.right; ++x) {
            const auto sourceX = static_cast<std::int32_t>(source.left + (x - target.left) * sourceWidth / targetWidth);
            const std::int64_t bit = y * destination.rowBits + x * destination.colBits + destination.bitOffset;
            bytes[bit / 8] = document.sample(channel, sourceX, sourceY);
        }
    }
}

} // namespace simhost
