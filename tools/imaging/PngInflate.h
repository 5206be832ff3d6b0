// The rows of a PNG inflated in one go with libdeflate, some two times
// faster than libpng's streaming zlib on the files the tool captures: the
// IDAT chunks' bytes gathered and inflated whole, then unfiltered in place
// and delivered as libpng delivers them with the decoder's transforms
// (DecodePng.cpp): a palette as its colours, gray of 1, 2 or 4 bits scaled
// to 8, tRNS as an alpha sample, 16-bit samples in this machine's byte
// order, and an interlaced image's seven passes put in their places.
//
// libpng reads the header and everything before the first IDAT (and so the
// profile, the palette and tRNS), and whatever this path finds unusual from
// there to the end (a checksum, a chunk cut short, a stream longer or
// shorter than the rows, an unknown filter, a palette index the palette
// does not have, a critical chunk after the data, an oversized one) it
// leaves to libpng, which reads the file again from its start and gives
// its own verdict. So a file is taken or refused as libpng alone would take
// or refuse it, and its rows are the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/imaging/ImageInput.h"
#include "tools/imaging/Interleaved.h"

namespace imaging {

struct PngRowsShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = 0; // as stored: 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
    int bitDepth = 8;   // as stored: 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced = false;
    std::uint64_t firstIdat = 0;                      // the offset of the first IDAT chunk (its length field)
    std::vector<std::array<std::uint8_t, 3>> palette; // PLTE, for colour type 3
    std::vector<std::uint8_t> paletteAlpha;           // tRNS of a palette: the alpha of its first entries
    // tRNS of gray (the first value) or RGB: the colour that is transparent,
    // each value within the bit depth.
    std::optional<std::array<std::uint16_t, 3>> transparent;
};

// The bytes of a pixel as delivered.
unsigned deliveredPixelBytes(const PngRowsShape& shape);

// True with the width x height x deliveredPixelBytes bytes of the rows in
// `samples`; false when the file is left to libpng (`samples` then holds
// anything). Throws std::bad_alloc.
bool inflatePngRows(const ImageInput& input, const PngRowsShape& shape, SampleBuffer& samples);

} // namespace imaging
