// A selection from a mask image: an 8-bit grayscale image of the document's
// size whose values become the document's selection, 255 fully selected.
#pragma once

#include <filesystem>

#include "tools/document/DocumentFile.h"

namespace imaging {

// Reads `maskPath` (PNG, JPEG or TIFF) into `document.selection`. Throws
// ImageError when the mask cannot be read, is not 8-bit grayscale without
// alpha, or differs from the document in size.
void attachSelectionMask(document::ImageDocument& document, const std::filesystem::path& maskPath);

} // namespace imaging
