// CMYK to RGB through the host's colour-space suite, in place.
#pragma once

#include <cstdint>

#include "host/SPBasic.h"

// The most colours one Convert8 call can take: its count is signed 16-bit.
inline constexpr std::uint32_t kHostChunkColors = 32767;

// Fails with "Acquire color suite: <code>", "Photoshop CMYK conversion
// unavailable" or "CMYK to RGB: <code>", the suite released wherever it was
// acquired.
void convertWithHostColorSpace(SPBasicSuite* basicSuite, std::uint8_t* sourcePixels, std::uint64_t pixelCount);
