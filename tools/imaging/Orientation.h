// The orientation of a stored image, as EXIF (tag 0x0112) and TIFF (tag 274)
// give it: how the stored rows and columns lie in the picture a viewer shows.
//
//   value  stored row 0 is the view's   stored column 0 is the view's
//   1      top                          left      (as stored)
//   2      top                          right     (mirrored left to right)
//   3      bottom                       right     (turned 180 degrees)
//   4      bottom                       left      (mirrored top to bottom)
//   5      left                         top       (mirrored across the top-left diagonal)
//   6      right                        top       (turned 90 degrees clockwise)
//   7      right                        bottom    (mirrored across the top-right diagonal)
//   8      left                         bottom    (turned 90 degrees counter-clockwise)
//
// Values 5 to 8 swap width and height. Any other value means "as stored".
#pragma once

#include <cstdint>
#include <string>

#include "tools/document/DocumentFile.h"

namespace imaging {

inline constexpr std::uint16_t orientationAsStored = 1;

// 2 to 8; 1 and values outside 1 to 8 are not applied.
bool orientationApplies(std::uint16_t orientation);

// What was done to the stored image, for example "turned 90 degrees clockwise".
std::string describeOrientation(std::uint16_t orientation);

// Every plane of `document` (colour, transparency, selection) rearranged
// from stored order into the view's order, and its bounds to the view's size.
void applyOrientation(document::ImageDocument& document, std::uint16_t orientation);

} // namespace imaging
