// The simulated host's channel-port reader: how ReadPixels turns a channel's
// samples into the bytes of a module's memory.
//
// Addressing: the sample at destination column x and row y (destination
// coordinates, the coordinate space of destinationRect) goes to byte
//   (y * rowBits + x * colBits + bitOffset) / 8
// counted from `data`, for every (x, y) of the rectangle written.
// Scaling: when sourceRect and destinationRect differ in size, destination
// pixel (x, y) takes the source sample at
//   sourceRect.left + (x - destinationRect.left) * sourceWidth / destinationWidth
// (likewise for rows), nearest neighbour rounding down; equal sizes copy 1:1.
// wroteRect receives the rectangle written (empty when a partial-write fault
// writes nothing). A non-zero result writes nothing, wroteRect included.
// The host cannot know how large the module's memory is: natively,
// AddressSanitizer catches a description that reaches past it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/ChannelPort.h"
#include "simhost/HostDocument.h"

namespace simhost {

// What ReadPixels checks before it writes a byte. Returns the broken rule, or
// nothing when the request is sound. `bounds` is the document's.
std::optional<std::string> checkReadRequest(const VRect& bounds, const PSScaling& scaling, const VRect& writeRect,
                                            const PixelMemoryDesc& destination);

// Writes `rect` (destination coordinates, inside scaling.destinationRect) of
// `channel` into `destination` as described at the top of this file. The
// request must have passed checkReadRequest.
void writeChannelSamples(const HostDocument& document, const Channel& channel, const PSScaling& scaling,
                         const VRect& rect, const PixelMemoryDesc& destination);

// The intersection of two rectangles (empty rectangles come out with
// bottom <= top or right <= left).
VRect intersect(const VRect& a, const VRect& b);
bool isEmpty(const VRect& rect);
// The same four coordinates.
bool sameRect(const VRect& a, const VRect& b);

} // namespace simhost
