// The rows of a plain PNG inflated in one go with libdeflate, some two times
// faster than libpng's streaming zlib on the files the tool captures: the
// IDAT chunks' bytes gathered and inflated whole, then unfiltered in place.
//
// For 8-bit gray, gray and alpha, RGB and RGBA without interlacing or tRNS
// alone: libpng reads the header and everything before the first IDAT (and
// so the profile), and whatever this path finds unusual from there to the
// end (a checksum, a chunk cut short, a stream longer or shorter than the
// rows, an unknown filter, a critical chunk after the data, an oversized
// one) it leaves to libpng, which reads the file again from its start and
// gives its own verdict. So a file is taken or refused as libpng alone
// would take or refuse it, and its rows are the same bytes.
#pragma once

#include <cstdint>

#include "tools/imaging/ImageInput.h"
#include "tools/imaging/Interleaved.h"

namespace imaging {

struct PlainPngShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned pixelBytes = 0;     // 1 to 4
    std::uint64_t firstIdat = 0; // the offset of the first IDAT chunk (its length field) in the file
};

// True with the width x height x pixelBytes bytes of the rows in `samples`;
// false when the file is left to libpng (`samples` then holds anything).
// Throws std::bad_alloc.
bool inflatePlainPng(const ImageInput& input, const PlainPngShape& shape, SampleBuffer& samples);

} // namespace imaging
