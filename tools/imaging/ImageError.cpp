/*
 * Builds the two longer refusal messages as ImageError values and returns them, so throwing is
 * left to the caller.
 */
#include "tools/imaging/ImageError.h"

#include "tools/common/Thousands.h"
#include "tools/document/DocumentFile.h"

namespace imaging {
namespace {

using toolcommon::withThousands;

} // namespace

ImageError tooLarge(const char* format, const std::string& name, std::uint64_t width, std::uint64_t height) {
    return ImageError(std::string(format) + " " + name + " of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels is too large: a document holds at most " +
                      withThousands(document::maxDocumentPixels) + " pixels");
}

// The sentence goes to damagedOrTruncated as `why`, so it follows the colon after "is damaged or
// truncated" and has to read on from there.
ImageError claimBeyondBytes(const char* format, const std::string& name, std::uint64_t width, std::uint64_t height,
                            std::uint64_t fileBytes) {
    return damagedOrTruncated(format, name,
                              "its " + withThousands(fileBytes) + " bytes cannot hold the " + std::to_string(width) +
                                  " x " + std::to_string(height) + " pixels its header gives");
}

} // namespace imaging
