// CMYK to sRGB through the document's embedded ICC profile and the system's
// colour engine.
#pragma once

#include <cstdint>

// At most this many colours go to the engine in one call: the working
// memory is two arrays of this many 16-byte colours (128 KiB each) whatever
// the region's size.
inline constexpr std::uint32_t kProfileChunkColors = 8192;

// Fails with "Cannot open document CMYK profile", "Cannot locate sRGB
// profile", "Cannot open sRGB profile", "Cannot create CMYK to sRGB
// transform" or "CMYK to sRGB conversion failed", giving back what it
// acquired in reverse order.
void convertWithDocumentProfile(const void* profileData, std::int32_t profileSize, std::uint8_t* sourcePixels,
                                std::uint64_t pixelCount);
