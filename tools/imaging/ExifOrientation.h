// The orientation tag of a JPEG file's EXIF block (an APP1 marker segment
// that starts "Exif\0\0"): a TIFF header, little- or big-endian, and the
// first image file directory, whose tag 0x0112 holds the orientation as one
// 16-bit value. Every offset is checked against the segment's size.
#pragma once

#include <cstdint>
#include <span>

namespace imaging {

// The orientation (1 to 8 as stored, Orientation.h), or 0 when the segment is
// not EXIF, carries no orientation, or is malformed.
std::uint16_t exifOrientation(std::span<const std::uint8_t> app1Segment);

} // namespace imaging
