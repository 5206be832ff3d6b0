/*
 * Rearranges the planes of a document so that its rows and columns lie as a viewer should show
 * them. applyOrientation sends each plane through orientPlane, which walks the view in order and
 * asks storedPixelOf where each pixel comes from. The bounds change last, because every plane is
 * read by the stored width and height. Nothing records that the turn was made, so a second call
 * turns the picture again.
 */
#include "tools/imaging/Orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging {
namespace {

// Where the view's pixel (x, y) comes from in the stored image of
// storedWidth x storedHeight, for each orientation.
struct StoredPixel {
    std::uint32_t x;
    std::uint32_t y;
};

// Maps from view to stored, the reverse of the turn itself. For a stored image of 4 x 3 and
// orientation 6, the view is 3 x 4 and its pixel (0, 0) comes from stored (0, 2): the bottom left
// corner moves to the top left, a clockwise turn.
StoredPixel storedPixelOf(std::uint16_t orientation, std::uint32_t x, std::uint32_t y, std::uint32_t storedWidth,
                          std::uint32_t storedHeight) {
    const std::uint32_t lastColumn = storedWidth - 1;
    const std::uint32_t lastRow = storedHeight - 1;
    // In cases 5 to 8, x runs over the stored height and y over the stored width, so the
    // subtractions cannot go below zero.
    switch (orientation) {
    case 2: return {lastColumn - x, y};
    case 3: return {lastColumn - x, lastRow - y};
    case 4: return {x, lastRow - y};
    case 5: return {y, x};
    case 6: return {y, lastRow - x};
    case 7: return {lastColumn - y, lastRow - x};
    case 8: return {lastColumn - y, x};
    default: return {x, y};
    }
}

// One plane of `sampleBytes`-byte samples. The view is walked in square
// tiles, so that a turn reads each stored row a tile at a time and stays in
// the cache.
template <std::size_t sampleBytes>
std::vector<std::uint8_t> orientPlane(const std::vector<std::uint8_t>& stored, std::uint32_t storedWidth,
                                      std::uint32_t storedHeight, std::uint16_t orientation) {
    constexpr std::uint32_t tile = 64;
    // Expects an orientation that orientationApplies accepts; a value above 8 would swap the sides
    // here while storedPixelOf left the pixels unturned.
    const bool swaps = orientation >= 5;
    const std::uint32_t viewWidth = swaps ? storedHeight : storedWidth;
    const std::uint32_t viewHeight = swaps ? storedWidth : storedHeight;
    // A second buffer is needed because a pixel's new place may hold one not yet read. The size is
    // the same, since a turn only swaps the sides.
    std::vector<std::uint8_t> view(stored.size());
    for (std::uint32_t top = 0; top < viewHeight; top += tile) {
        for (std::uint32_t left = 0; left < viewWidth; left += tile) {
            // Tiles at the edges are cut short: a view 100 pixels wide has columns 0 to 63 and 64
            // to 99.
            const std::uint32_t bottom = std::min(top + tile, viewHeight);
            const std::uint32_t right = std::min(left + tile, viewWidth);
            for (std::uint32_t y = top; y < bottom; ++y) {
                // y is widened first so that the product is not cut to 32 bits.
                std::uint8_t* out = view.data() + (std::size_t{y} * viewWidth + left) * sampleBytes;
                for (std::uint32_t x = left; x < right; ++x, out += sampleBytes) {
                    const StoredPixel from = storedPixelOf(orientation, x, y, storedWidth, storedHeight);
                    // A sample is copied whole, so the byte order within 16-bit samples stays as
                    // it was.
                    std::memcpy(out, stored.data() + (std::size_t{from.y} * storedWidth + from.x) * sampleBytes,
                                sampleBytes);
                }
            }
        }
    }
    return view;
}

// Turns the run-time sample size into a template argument, so that the copy in the inner loop has
// a fixed length. Any size but 2 is handled as one byte.
std::vector<std::uint8_t> orientPlane(const std::vector<std::uint8_t>& stored, std::size_t sampleBytes,
                                      std::uint32_t storedWidth, std::uint32_t storedHeight,
                                      std::uint16_t orientation) {
    return sampleBytes == 2 ? orientPlane<2>(stored, storedWidth, storedHeight, orientation)
                            : orientPlane<1>(stored, storedWidth, storedHeight, orientation);
}

} // namespace

bool orientationApplies(std::uint16_t orientation) {
    return orientation >= 2 && orientation <= 8;
}

// The words follow the cases of storedPixelOf, so a change to one switch needs the same change in
// the other.
std::string describeOrientation(std::uint16_t orientation) {
    switch (orientation) {
    case 2: return "mirrored left to right";
    case 3: return "turned 180 degrees";
    case 4: return "mirrored top to bottom";
    case 5: return "mirrored across the top-left diagonal";
    case 6: return "turned 90 degrees clockwise";
    case 7: return "mirrored across the top-right diagonal";
    case 8: return "turned 90 degrees counter-clockwise";
    default: return "as stored";
    }
}

void applyOrientation(document::ImageDocument& document, std::uint16_t orientation) {
    if (!orientationApplies(orientation)) {
        return;
    }
    const auto width = static_cast<std::uint32_t>(document.width());
    const auto height = static_cast<std::uint32_t>(document.height());
    const std::size_t sampleBytes = document.bytesPerSample();
    // Planes are replaced one by one, so at most one turned plane exists beside its stored
    // original.
    for (auto& plane : document.colourPlanes) {
        plane = orientPlane(plane, sampleBytes, width, height, orientation);
    }
    if (document.transparency) {
        *document.transparency = orientPlane(*document.transparency, sampleBytes, width, height, orientation);
    }
    // A selection has one byte a pixel whatever the document's depth, hence the 1 in place of
    // sampleBytes.
    if (document.selection) {
        *document.selection = orientPlane(*document.selection, 1, width, height, orientation);
    }
    // The top left corner stays and the sides swap: 4 x 3 at the origin gets a bottom of 4 and a
    // right of 3.
    if (orientation >= 5) {
        document.bounds.bottom = document.bounds.top + static_cast<std::int32_t>(width);
        document.bounds.right = document.bounds.left + static_cast<std::int32_t>(height);
    }
}

} // namespace imaging
