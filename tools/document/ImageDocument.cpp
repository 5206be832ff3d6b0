/*
 * Holds the validity rules and size arithmetic for documents. The shape check covers what the
 * header describes, and the full check adds that each plane's length matches that shape. Both
 * build on the pixel count, which is zero for empty or inverted bounds.
 */
#include "tools/document/DocumentFile.h"

namespace document {

// Both sides are tested before multiplying, because two negative ones would give a positive
// product: -2 by -3 would pass for 6 pixels.
std::uint64_t ImageDocument::pixelCount() const {
    const std::int64_t w = width();
    const std::int64_t h = height();
    if (w <= 0 || h <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

void checkDocumentShape(const ImageDocument& document) {
    if (document.depth != 8 && document.depth != 16) {
        throw DocumentFileError("document depth must be 8 or 16 bits, not " + std::to_string(document.depth));
    }
    const std::uint64_t pixels = document.pixelCount();
    if (pixels == 0) {
        throw DocumentFileError("document bounds are empty");
    }
    // This limit also bounds the plane size that checkDocument computes from the pixel count
    // afterwards.
    if (pixels > maxDocumentPixels) {
        throw DocumentFileError("document of " + std::to_string(pixels) + " pixels is larger than the " +
                                std::to_string(maxDocumentPixels) + " this format holds");
    }
    if (document.channelTypes.empty() || document.channelTypes.size() > maxColourChannels) {
        throw DocumentFileError("a document has 1 to 8 colour channels, not " +
                                std::to_string(document.channelTypes.size()));
    }
    if (document.colourPlanes.size() != document.channelTypes.size()) {
        throw DocumentFileError("document has " + std::to_string(document.colourPlanes.size()) + " colour planes for " +
                                std::to_string(document.channelTypes.size()) + " channel types");
    }
    // The header stores the profile's length in 32 bits, so a longer one would be cut short there.
    if (document.icc.size() > UINT32_MAX) {
        throw DocumentFileError("ICC profile too large");
    }
}

// The shape comes first, so that the depth and pixel count are known to be valid before plane
// sizes are derived from them.
void checkDocument(const ImageDocument& document) {
    checkDocumentShape(document);
    const std::uint64_t pixels = document.pixelCount();
    const std::uint64_t planeBytes = pixels * document.bytesPerSample();
    for (const auto& plane : document.colourPlanes) {
        if (plane.size() != planeBytes) {
            throw DocumentFileError("a colour plane holds " + std::to_string(plane.size()) + " bytes, not " +
                                    std::to_string(planeBytes));
        }
    }
    if (document.transparency && document.transparency->size() != planeBytes) {
        throw DocumentFileError("the transparency plane holds " + std::to_string(document.transparency->size()) +
                                " bytes, not " + std::to_string(planeBytes));
    }
    // The selection has one byte per pixel at either depth, unlike the colour and transparency
    // planes, which follow bytesPerSample().
    if (document.selection && document.selection->size() != pixels) {
        throw DocumentFileError("the selection plane holds " + std::to_string(document.selection->size()) +
                                " bytes, not " + std::to_string(pixels));
    }
}

// Counts planes from channelTypes and from the presence of the optionals, not from their contents,
// so a shape with empty planes will do. At 5000 pixels, two bytes per sample, three channels,
// transparency, selection and no profile: 64 + 30000 + 10000 + 5000 = 45064. It checks nothing
// itself.
std::uint64_t documentFileSize(const ImageDocument& shape) {
    const std::uint64_t pixels = shape.pixelCount();
    const std::uint64_t planeBytes = pixels * shape.bytesPerSample();
    return headerSize + planeBytes * shape.channelTypes.size() + (shape.transparency ? planeBytes : 0) +
           (shape.selection ? pixels : 0) + shape.icc.size();
}

} // namespace document
