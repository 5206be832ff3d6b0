// The two pixel loops of the profile way, one chunk each: the host's CMYK
// bytes into the engine's input entries, and the engine's RGB entries back
// into the pixels. Defined beside the conversion that runs them.
#pragma once

#include <cstdint>

#include "platform/ColorManagement.h"

// Input entry i gets encodeInk of lanes 0 to 3 of pixel i (cyan, magenta,
// yellow, black); the entry's other bytes are left as they are.
void encodeInkChunk(const std::uint8_t* pixels, icm::Color* input, std::uint32_t count);

// Pixel i gets decodeChannel of output entry i's red, green and blue in
// lanes 0 to 2, and 255 in lane 3.
void decodeRgbChunk(const icm::Color* output, std::uint8_t* pixels, std::uint32_t count);
