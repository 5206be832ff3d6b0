// Has the host write one channel of the region straight into one byte lane
// of an interleaved buffer.
#pragma once

#include <cstdint>

#include "host/ExportRecord.h"
#include "request/CaptureRequest.h"

// One host request for the whole region: the sample of region pixel (x, y)
// lands at byte (y * width + x) * bytesPerPixel + lane of
// `buffer`. Fails with "Missing channel port" when `channel` or its port is
// null, and with "ReadPixels: <code>" when the host reports a failure.
void readChannelPlane(const ExportRecord* exportRecord, const ReadChannelDesc* channel, const CaptureRegion& region,
                      std::uint8_t* buffer, std::int32_t bytesPerPixel, std::int32_t lane);
