/*
 * Has the host write one channel of a region into one byte lane of an interleaved buffer, so
 * several calls with different lanes fill whole pixels.
 */
#include "capture/ReadChannelPlane.h"

#include "common/CaptureFailure.h"
#include "common/HostResult.h"

void readChannelPlane(const ExportRecord* exportRecord, const ReadChannelDesc* channel, const CaptureRegion& region,
                      std::uint8_t* buffer, std::int32_t bytesPerPixel, std::int32_t lane) {
    if (channel == nullptr || channel->port == nullptr) {
        throw CaptureFailure("Missing channel port");
    }
    const std::int32_t width = regionWidth(region);
    PSScaling scaling{};
    scaling.sourceRect = region;
    // The same size as the source, so nothing is scaled.
    scaling.destinationRect = VRect{0, 0, regionHeight(region), width};

    PixelMemoryDesc destination{};
    destination.data = buffer;
    // The layout is in bits: 100 pixels wide at 4 bytes each, lane 2 gives rowBits 3200, colBits
    // 32 and bitOffset 16.
    destination.rowBits = width * bytesPerPixel * 8;
    destination.colBits = bytesPerPixel * 8;
    destination.bitOffset = lane * 8;
    destination.depth = 8;

    VRect wroteRect{0, 0, 0, 0};
    const std::int16_t result = exportRecord->channelPortProcs->readPixelsProc(
        channel->port, &scaling, &scaling.destinationRect, &destination, &wroteRect);
    checkHostResult(result, "ReadPixels");
    // wroteRect is deliberately not looked at: bytes the host did not write
    // keep their start values (0 colour, 255 alpha and mask).
}
