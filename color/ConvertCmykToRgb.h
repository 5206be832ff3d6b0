// Turns a CMYK capture into RGB in place.
#pragma once

#include <cstdint>

#include "host/ExportRecord.h"

// Lanes 0 to 3 of each pixel hold cyan, magenta, yellow and black as the host
// delivered them; afterwards they hold red, green, blue and 255. A document
// with an embedded profile (data not null, size at least 1) is converted to
// sRGB through it; any other through the host's colour-space suite. The way
// chosen is the only one tried.
void convertCmykToRgb(const ExportRecord* exportRecord, std::uint8_t* sourcePixels, std::uint64_t pixelCount);
