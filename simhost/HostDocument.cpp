/*
 * Builds in-memory documents and finds samples in them. rgb and cmyk go through patterned, which
 * fills each channel from the patternSample hash, while fromPlanes takes ready-made planes and
 * checks their sizes. Both routes store one byte per pixel, row by row from the top-left corner of
 * the bounds, and HostDocument::sample computes its index from that same layout, so the two must
 * change together.
 */
#include "simhost/HostDocument.h"

#include <stdexcept>
#include <string>

#include "host/ChannelPort.h"
#include "host/DocumentDesc.h"

namespace simhost {

std::uint8_t patternSample(int patternId, std::int32_t x, std::int32_t y) {
    // Unsigned arithmetic makes negative coordinates and overflow well defined. Each input has its
    // own multiplier, so swapping x and y does not simply give the same hash.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= static_cast<std::uint32_t>(patternId) * 0xC2B2AE3Du;
    // The shifts fold high bits into low ones, which matters because only the lowest byte is
    // returned.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h);
}

IccProfile IccProfile::embedded(std::vector<std::uint8_t> bytes) {
    IccProfile profile;
    profile.bytes = std::move(bytes);
    // The flag defaults to true, so it must be cleared for the bytes to be shown. sizeField stays
    // unset, which means bytes.size().
    profile.nullPointer = false;
    return profile;
}

std::uint64_t HostDocument::area() const {
    // Tested before the casts: a negative side would become a huge unsigned number, and two
    // negative sides would multiply to a plausible area.
    if (width() <= 0 || height() <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(width()) * static_cast<std::uint64_t>(height());
}

std::uint8_t HostDocument::sample(const Channel& channel, std::int32_t x, std::int32_t y) const {
    // With bounds.top 10, bounds.left 20 and width 5, pixel (22, 11) has index 1 * 5 + 2 = 7.
    const std::uint64_t index =
        static_cast<std::uint64_t>(std::int64_t{y} - bounds.top) * static_cast<std::uint64_t>(width()) +
        static_cast<std::uint64_t>(std::int64_t{x} - bounds.left);
    const std::span<const std::uint8_t> samples = channel.sampleBytes();
    // Catches an index past the end, including a negative one wrapped to a huge value. An x just
    // outside the bounds can still land in a neighbouring row, so callers must keep x and y
    // inside.
    if (index >= samples.size()) {
        throw std::out_of_range("a sample beyond the channel's samples");
    }
    return samples[static_cast<std::size_t>(index)];
}

// Scans to the end so that a later duplicate wins: types 1, 2, 3, 1 give the fourth node for type
// 1. The pointer refers into `composite` and lasts only until that list is changed.
const Channel* HostDocument::lastCompositeOfType(std::int16_t type) const {
    const Channel* found = nullptr;
    if (composite) {
        for (const Channel& channel : *composite) {
            if (channel.type == type) {
                found = &channel;
            }
        }
    }
    return found;
}

namespace {

// Subtracts in 64 bits, since the distance between two 32-bit edges may not fit in 32. Empty or
// inverted bounds give 0, hence channels with no samples.
std::size_t planeSize(const VRect& bounds) {
    const std::int64_t width = std::int64_t{bounds.right} - bounds.left;
    const std::int64_t height = std::int64_t{bounds.bottom} - bounds.top;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

HostDocument patterned(std::int32_t mode, const VRect& bounds, std::int16_t firstType, Extras extras) {
    HostDocument document;
    document.imageMode = mode;
    document.bounds = bounds;
    // `composite` starts as nullopt, so the list must exist before channels are added.
    document.composite.emplace();
    const int channels = mode == plugInModeCMYKColor ? 4 : 3;
    for (int i = 0; i < channels; ++i) {
        const auto type = static_cast<std::int16_t>(firstType + i);
        // The type doubles as the pattern id, so each colour channel gets its own pattern.
        document.composite->push_back(HostDocument::patternChannel(type, bounds, type));
    }
    if (extras.transparency) {
        document.transparency = HostDocument::patternChannel(0, bounds, transparencyPatternId);
    }
    if (extras.selection) {
        document.selection = HostDocument::patternChannel(0, bounds, selectionPatternId);
    }
    return document;
}

// Demands an exact match: a 3 x 2 document takes 6 bytes, and 5 or 7 throw.
Channel planeChannel(std::int16_t type, std::vector<std::uint8_t> plane, std::size_t size) {
    if (plane.size() != size) {
        throw std::invalid_argument("plane of " + std::to_string(plane.size()) + " bytes for a document of " +
                                    std::to_string(size) + " pixels");
    }
    return Channel{type, true, std::move(plane)};
}

} // namespace

Channel HostDocument::patternChannel(std::int16_t type, const VRect& bounds, int patternId) {
    Channel channel{type, true, {}};
    channel.samples.reserve(planeSize(bounds));
    // Hashes document coordinates, not offsets from the corner, so a given pixel has the same
    // sample whatever the bounds.
    for (std::int64_t y = bounds.top; y < bounds.bottom; ++y) {
        for (std::int64_t x = bounds.left; x < bounds.right; ++x) {
            channel.samples.push_back(
                patternSample(patternId, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
        }
    }
    return channel;
}

Channel HostDocument::uniformChannel(std::int16_t type, const VRect& bounds, std::uint8_t value) {
    return Channel{type, true, std::vector<std::uint8_t>(planeSize(bounds), value)};
}

HostDocument HostDocument::rgb(const VRect& bounds, Extras extras) {
    return patterned(plugInModeRGBColor, bounds, ctRed, extras);
}

HostDocument HostDocument::cmyk(const VRect& bounds, Extras extras) {
    return patterned(plugInModeCMYKColor, bounds, ctCyan, extras);
}

HostDocument HostDocument::fromPlanes(std::int32_t imageMode, const VRect& bounds,
                                      std::vector<std::vector<std::uint8_t>> colourPlanes,
                                      std::optional<std::vector<std::uint8_t>> transparencyPlane,
                                      std::optional<std::vector<std::uint8_t>> selectionPlane) {
    // Mode and plane count are settled before anything is built; past these checks, not CMYK means
    // RGB.
    const bool cmyk = imageMode == plugInModeCMYKColor;
    if (!cmyk && imageMode != plugInModeRGBColor) {
        throw std::invalid_argument("fromPlanes builds RGB (3) or CMYK (4) documents");
    }
    if (colourPlanes.size() != (cmyk ? 4u : 3u)) {
        throw std::invalid_argument("fromPlanes needs one plane per colour channel");
    }
    const std::size_t size = planeSize(bounds);
    HostDocument document;
    document.imageMode = imageMode;
    document.bounds = bounds;
    document.composite.emplace();
    const std::int16_t firstType = cmyk ? ctCyan : ctRed;
    for (std::size_t i = 0; i < colourPlanes.size(); ++i) {
        // Position in `colourPlanes` decides the type, counting up from firstType. Each plane is
        // moved, not copied.
        document.composite->push_back(planeChannel(static_cast<std::int16_t>(firstType + static_cast<std::int16_t>(i)),
                                                   std::move(colourPlanes[i]), size));
    }
    if (transparencyPlane) {
        document.transparency = planeChannel(0, std::move(*transparencyPlane), size);
    }
    if (selectionPlane) {
        document.selection = planeChannel(0, std::move(*selectionPlane), size);
    }
    return document;
}

} // namespace simhost
