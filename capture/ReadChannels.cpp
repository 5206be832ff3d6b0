/*
 * Sorts the merged channel list into slots by channel type, then has readChannelPlane fill one
 * byte lane per slot. A slot's index is both its type's offset from the first type and its lane in
 * the four-byte pixel, so the order of types decides the byte order. Transparency and selection
 * skip the list and are read straight from their own descriptors.
 */
#include "capture/ReadChannels.h"

#include <array>
#include <cstddef>

#include "capture/ReadChannelPlane.h"

namespace {

constexpr std::int32_t kPixelBytes = 4;
constexpr std::int32_t kMaskBytes = 1;
constexpr std::int32_t kAlphaLane = 3;

// Finds the channels of types first .. first + N - 1 in the merged list, the
// last node of a type winning; slots of types not in the list stay null.
template <std::size_t N>
std::array<const ReadChannelDesc*, N> findChannels(const ReadChannelDesc* list, std::int16_t first) {
    std::array<const ReadChannelDesc*, N> channels{};
    for (const ReadChannelDesc* node = list; node != nullptr; node = node->next) {
        // Signed on purpose: a type below `first` gives a negative slot, which the range test
        // drops. With N = 3, type first + 2 lands in slot 2 and first + 3 is ignored.
        const int slot = node->channelType - first;
        if (slot >= 0 && slot < static_cast<int>(N)) {
            channels[static_cast<std::size_t>(slot)] = node;
        }
    }
    return channels;
}

template <std::size_t N>
void readLanes(const ExportRecord* exportRecord, const std::array<const ReadChannelDesc*, N>& channels,
               const CaptureRegion& region, std::uint8_t* sourcePixels) {
    for (std::size_t lane = 0; lane < N; ++lane) {
        // An empty slot makes this call throw, leaving earlier lanes filled and later ones
        // unrequested.
        readChannelPlane(exportRecord, channels[lane], region, sourcePixels, kPixelBytes,
                         static_cast<std::int32_t>(lane));
    }
}

} // namespace

void readColorChannels(const ExportRecord* exportRecord, const ReadImageDocumentDesc* document,
                       const CaptureRegion& region, std::uint8_t* sourcePixels) {
    if (document->imageMode == plugInModeCMYKColor) {
        readLanes(exportRecord, findChannels<4>(document->mergedCompositeChannels, ctCyan), region, sourcePixels);
    } else {
        readLanes(exportRecord, findChannels<3>(document->mergedCompositeChannels, ctRed), region, sourcePixels);
    }
}

void readTransparencyAndSelection(const ExportRecord* exportRecord, const ReadImageDocumentDesc* document,
                                  const CaptureRegion& region, bool includeSelection, std::uint8_t* sourcePixels,
                                  std::uint8_t* selectionMask) {
    // Without transparency, lane 3 keeps whatever it already held.
    if (document->mergedTransparency != nullptr) {
        readChannelPlane(exportRecord, document->mergedTransparency, region, sourcePixels, kPixelBytes, kAlphaLane);
    }
    if (includeSelection) {
        readChannelPlane(exportRecord, document->selection, region, selectionMask, kMaskBytes, 0);
    }
}
