// CMYK to RGB through the host's colour-space suite, in place.
#pragma once

#include <cstdint>

#include "host/SPBasic.h"

// The most colours one Convert8 call can take: its count is signed 16-bit.
inline constexpr std::uint32_t kHostChunkColors = 32767;

// The host leaves red, green and blue in bytes 1 to 3 of each converted
// colour: moves them down to lanes 0 to 2 and makes lane 3 opaque, for
// `count` four-byte colours in place.
void moveHostRgbDown(std::uint8_t* colors, std::uint32_t count);

// Fails with "Acquire color suite: <code>", "Photoshop CMYK conversion
// unavailable" or "CMYK to RGB: <code>", the suite released wherever it was
// acquired.
void convertWithHostColorSpace(SPBasicSuite* basicSuite, std::uint8_t* sourcePixels, std::uint64_t pixelCount);
