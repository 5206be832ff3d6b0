// Image files into documents, as a host would open them: PNG, JPEG and TIFF,
// told apart by their first bytes, not by their names.
//
// A file's orientation (EXIF in JPEG, the orientation tag in TIFF) is
// applied, so that the document has the size and pixel order a viewer shows.
//
// Mode and depth are reported as the file has them: a grayscale file gives a
// grayscale document and a 16-bit file a 16-bit one, so that the module gives
// its own answer to them. Alpha becomes the merged transparency, an embedded
// ICC profile the document's profile. CMYK files store ink (0 = no ink); the
// document holds each byte inverted, as the host delivers it (255 = no ink).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tools/document/DocumentFile.h"
#include "tools/imaging/ImageInput.h"
#include "tools/imaging/Interleaved.h"

namespace imaging {

enum class ImageFormat { png, jpeg, tiff };

// The format of `input` by its signature. Throws ImageError when it is none
// of the three.
ImageFormat detectImageFormat(const ImageInput& input);

// How a decoder hands over the pixels: split into the document's planes,
// or as it decoded them, interleaved, for a caller that splits them where
// it wants them (an image whose orientation is applied comes in planes).
enum class Delivery { planes, interleaved };

struct DecodedImage {
    document::ImageDocument document; // in the view's order
    std::uint16_t orientation = 1;    // the file's orientation (Orientation.h), applied when 2 to 8
    unsigned pages = 1;               // the images the file holds; the document is the first
    // Delivered interleaved: the samples, the document's planes empty
    // (documentShape, Interleaved.h); else none.
    std::optional<InterleavedImage> samples;
};

// The decoders' last step: the image as `delivery` asks, its orientation applied.
DecodedImage finishDecoding(InterleavedImage image, std::uint16_t orientation, Delivery delivery);

// The document of `path` ("-" for standard input, read once whatever it
// is), and the orientation that was applied. Memory follows what the file
// delivers: a header's size that its bytes cannot hold is refused before
// anything of that size is made. Throws ImageError, also for a lack of
// memory, naming the file and the cause.
DecodedImage decodeImage(const std::filesystem::path& path, Delivery delivery = Delivery::planes);
DecodedImage decodeImage(const ImageInput& input, Delivery delivery = Delivery::planes);
// The document alone.
document::ImageDocument decodeImageFile(const std::filesystem::path& path);

DecodedImage decodePng(const ImageInput& input, Delivery delivery = Delivery::planes);
DecodedImage decodeJpeg(const ImageInput& input, Delivery delivery = Delivery::planes);
DecodedImage decodeTiff(const ImageInput& input, Delivery delivery = Delivery::planes);
// A PNG's rows read by libpng alone, row by row, never inflated in one go
// (PngInflate.h): what decodePng must give, byte for byte.
DecodedImage decodePngRowByRow(const ImageInput& input, Delivery delivery = Delivery::planes);
// A JPEG decoded by one reader from the top, never in bands side by side
// (DecodeJpeg.cpp): what decodeJpeg must give, byte for byte.
DecodedImage decodeJpegFromTheTop(const ImageInput& input, Delivery delivery = Delivery::planes);

} // namespace imaging
