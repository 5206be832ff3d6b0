// Interleaved samples, as decoders deliver them, into a document's planes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/document/DocumentFile.h"

namespace imaging {

struct InterleavedImage {
    std::int32_t imageMode = document::modeRgb;
    std::int32_t depth = 8; // 8 or 16 (16-bit samples in native byte order)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::int16_t> channelTypes; // the colour samples of a pixel, in order
    bool hasAlpha = false;                  // one more sample after the colour ones
    bool invertColour = false;              // store 255 - v (65535 - v): ink files for the host
    std::vector<std::uint8_t> samples;      // width x height x samples a pixel x depth/8
    std::vector<std::uint8_t> icc;
};

// Throws ImageError when the image is empty, too large, or its samples do
// not match its shape.
document::Document toDocument(InterleavedImage image);

} // namespace imaging
