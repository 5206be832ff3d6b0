// The simulated host's in-memory document: mode, depth, bounds, channel
// planes with their types, transparency, selection and ICC profile bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/HostTypes.h"

namespace simhost {

// Pattern ids of the channels that have no colour type.
inline constexpr int transparencyPatternId = 8;
inline constexpr int selectionPatternId = 9;

// A deterministic sample for channel `patternId` at document pixel (x, y):
// a mixing hash of the three, so that neighbouring pixels, rows and lanes
// differ and a misplaced byte almost always shows. Colour channels made by
// the builders use their channel type as the id, transparency
// transparencyPatternId, the selection selectionPatternId.
std::uint8_t patternSample(int patternId, std::int32_t x, std::int32_t y);

// One channel node of the document description.
struct Channel {
    std::int16_t type = 0; // ReadChannelDesc::channelType; any value, foreign ones included
    bool hasPort = true;   // false: the node's port is null
    // One byte per document pixel over the whole bounds, row-major from the
    // top-left corner. Empty is allowed for documents that are never read
    // (a read of it is a violation).
    std::vector<std::uint8_t> samples;
    // Samples held elsewhere for as long as the host runs (a document file
    // mapped read-only), read in place of `samples` when not empty.
    std::span<const std::uint8_t> heldSamples{};

    // The samples the host reads: `heldSamples` when there are any, else `samples`.
    [[nodiscard]] std::span<const std::uint8_t> sampleBytes() const {
        return heldSamples.empty() ? std::span<const std::uint8_t>(samples) : heldSamples;
    }
};

// The embedded profile as the document description shows it. The pointer and
// the size field are controlled separately.
struct IccProfile {
    std::vector<std::uint8_t> bytes;         // what iCCprofileData points to
    bool nullPointer = true;                 // iCCprofileData is null (the default: no profile)
    std::optional<std::int32_t> sizeField{}; // iCCprofileSize; bytes.size() when not set

    // A profile whose pointer and size describe `bytes` exactly.
    static IccProfile embedded(std::vector<std::uint8_t> bytes);
};

// Which of the optional nodes the builders add.
struct Extras {
    bool transparency = false; // a merged transparency node, patterned
    bool selection = false;    // a selection node, patterned
};

// The document the simulated host holds and shows the module, every field
// open to a test, foreign and broken values included.
struct HostDocument {
    std::int32_t imageMode = 3; // 3 RGB, 4 CMYK, or any other value
    std::int32_t depth = 8;
    VRect bounds{}; // anywhere, also away from the origin
    // The merged composite list in order; nullopt (or an empty list) gives a
    // null head. Duplicates and foreign types are allowed.
    std::optional<std::vector<Channel>> composite{};
    std::optional<Channel> transparency{}; // nullopt: mergedTransparency is null
    std::optional<Channel> selection{};    // nullopt: selection is null
    IccProfile icc;

    [[nodiscard]] std::int64_t width() const { return std::int64_t{bounds.right} - bounds.left; }
    [[nodiscard]] std::int64_t height() const { return std::int64_t{bounds.bottom} - bounds.top; }
    // Pixels in the bounds, 0 for empty or inverted bounds.
    [[nodiscard]] std::uint64_t area() const;
    // The sample of `channel` at document pixel (x, y), which must lie in the bounds.
    [[nodiscard]] std::uint8_t sample(const Channel& channel, std::int32_t x, std::int32_t y) const;
    // The last composite node of `type`, or null: the node a reader that
    // takes the last of each type would read.
    [[nodiscard]] const Channel* lastCompositeOfType(std::int16_t type) const;

    // A channel over `bounds` filled with patternSample(patternId, x, y).
    static Channel patternChannel(std::int16_t type, const VRect& bounds, int patternId);
    // A channel over `bounds` whose samples are all `value`.
    static Channel uniformChannel(std::int16_t type, const VRect& bounds, std::uint8_t value);

    // 8-bit RGB: composite red, green, blue (types 1 to 3), patterned.
    static HostDocument rgb(const VRect& bounds, Extras extras = {});
    // 8-bit CMYK: composite cyan, magenta, yellow, black (types 4 to 7), patterned; no profile.
    static HostDocument cmyk(const VRect& bounds, Extras extras = {});
    // A document of `imageMode` (3 or 4) from given planes, each width x
    // height bytes row-major: three (RGB) or four (CMYK) colour planes in
    // channel-type order, and optionally transparency and selection. The
    // planes are taken as the host delivers them (for CMYK: 255 is no ink).
    static HostDocument fromPlanes(std::int32_t imageMode, const VRect& bounds,
                                   std::vector<std::vector<std::uint8_t>> colourPlanes,
                                   std::optional<std::vector<std::uint8_t>> transparencyPlane = std::nullopt,
                                   std::optional<std::vector<std::uint8_t>> selectionPlane = std::nullopt);
};

} // namespace simhost
