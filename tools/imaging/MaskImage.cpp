/*
 * Decodes a second image and moves its one gray plane into the document as its selection. Both
 * checks come before that move, so a mask that is refused leaves the document's earlier selection
 * as it was.
 */
#include "tools/imaging/MaskImage.h"

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"

namespace imaging {

void attachSelectionMask(document::ImageDocument& document, const std::filesystem::path& maskPath) {
    document::ImageDocument mask = decodeImageFile(maskPath);
    if (mask.imageMode != document::modeGrayscale || mask.depth != 8 || mask.transparency) {
        throw ImageError("the mask " + maskPath.string() + " must be an 8-bit grayscale image without alpha");
    }
    if (mask.width() != document.width() || mask.height() != document.height()) {
        throw ImageError("the mask " + maskPath.string() + " is " + std::to_string(mask.width()) + " x " +
                         std::to_string(mask.height()) + " pixels, the image " + std::to_string(document.width()) +
                         " x " + std::to_string(document.height()));
    }
    // Moved, not copied: `mask` is local and ends here.
    document.selection = std::move(mask.colourPlanes.front());
}

} // namespace imaging
