/*
 * Accepts or refuses a decoded image as a document's selection. maskRefusal makes the whole
 * judgement and returns text instead of throwing, with empty text meaning acceptance;
 * attachSelectionMask decodes the file, throws that text if there is any, and otherwise moves the
 * single gray plane into the document.
 */
#include "tools/imaging/MaskImage.h"

#include "tools/imaging/ConversionAdvice.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"

namespace imaging {
namespace {

std::string size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

std::string maskRefusal(const document::ImageDocument& mask, const std::filesystem::path& maskPath,
                        std::int64_t imageWidth, std::int64_t imageHeight) {
    // Kind and size are judged apart, because the message and the suggested command differ by
    // which of them fails.
    const bool kindFits = mask.imageMode == document::modeGrayscale && mask.depth == 8 && !mask.transparency;
    const bool sizeFits = mask.width() == imageWidth && mask.height() == imageHeight;
    if (kindFits && sizeFits) return {};
    const std::string name = maskPath == "-" ? std::string("on standard input") : maskPath.string();
    const std::string what =
        "the mask " + name + " is " + imageKind(mask) + " (" + size(mask.width(), mask.height()) + " pixels, " +
        (sizeFits ? std::string("the image's size") : "the image " + size(imageWidth, imageHeight)) + "); ";
    // ImageMagick writes the grayscale PNG of 8 bits it is told to, whatever the source's depth and type.
    const std::string toGray = "-alpha off -colorspace Gray -depth 8 -define png:color-type=0 ";
    // The `!` makes ImageMagick scale to exactly this size; without it the source's proportions
    // are kept and a mask of another shape would still not fit.
    const std::string scale = "-resize " + std::to_string(imageWidth) + "x" + std::to_string(imageHeight) + "! ";
    std::string command = "`convert ";
    command += shellWord(maskPath.string()) + " " + (sizeFits ? "" : scale) + toGray;
    // When the size is wrong too, command already holds the scaling, so one run mends both.
    if (!kindFits) {
        return what + "a mask is 8-bit grayscale without alpha" + (sizeFits ? "" : ", of the image's size") +
               ": convert it, for example " + command + shellWord(convertedCopyName(maskPath, "-gray8", "mask")) +
               "` (ImageMagick)";
    }
    // Reached only when the kind fits and the size does not; for an image of 640 x 480 the suffix
    // is -640x480.
    std::string sized = "-";
    sized += std::to_string(imageWidth) + "x" + std::to_string(imageHeight);
    return what + "a mask is the image's size: scale it, for example " + command +
           shellWord(convertedCopyName(maskPath, sized, "mask")) + "` (ImageMagick)";
}

void attachSelectionMask(document::ImageDocument& document, const std::filesystem::path& maskPath) {
    document::ImageDocument mask = decodeImageFile(maskPath);
    if (const std::string refusal = maskRefusal(mask, maskPath, document.width(), document.height());
        !refusal.empty()) {
        throw ImageError(refusal);
    }
    // Nothing in the document changes until the mask has passed, so a throw above leaves any
    // earlier selection in place. A mask that passed is 8-bit grayscale of the document's size, so
    // its first plane holds one byte a pixel.
    document.selection = std::move(mask.colourPlanes.front());
}

} // namespace imaging
