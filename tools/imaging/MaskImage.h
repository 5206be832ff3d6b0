// A selection from a mask image: an 8-bit grayscale image of the document's
// size whose values become the document's selection, 255 fully selected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/document/DocumentFile.h"

namespace imaging {

// Reads `maskPath` (PNG, JPEG or TIFF) into `document.selection`. Throws
// ImageError when the mask cannot be read, or with maskRefusal's words.
void attachSelectionMask(document::ImageDocument& document, const std::filesystem::path& maskPath);

// Why `mask`, decoded from `maskPath`, cannot be the selection of an image
// of imageWidth x imageHeight, in one line: what it is (its depth, colour
// type and size against the image's) and an ImageMagick command that makes
// one that can (an 8-bit grayscale PNG without alpha, of the image's size).
// Empty when it can.
std::string maskRefusal(const document::ImageDocument& mask, const std::filesystem::path& maskPath,
                        std::int64_t imageWidth, std::int64_t imageHeight);

} // namespace imaging
