/*
 * Picks a decoder from the input's first bytes and turns a lack of memory while decoding into an
 * ImageError that names the input. The path overloads end in the ImageInput one, which hands the
 * input to one decoder. The decoders come back through finishDecoding, where the samples either
 * stay interleaved or become planes and are turned.
 */
#include "tools/imaging/DecodeImage.h"

#include <cstring>
#include <new>

#include "tools/imaging/ImageError.h"
#include "tools/imaging/Orientation.h"

namespace imaging {

ImageFormat detectImageFormat(const ImageInput& input) {
    unsigned char head[8] = {};
    // A short file fills only part of head, so each test checks got before it trusts the bytes.
    const std::size_t got = input.readAt(0, head, sizeof head);
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 8 && std::memcmp(head, png, 8) == 0) {
        return ImageFormat::png;
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return ImageFormat::jpeg;
    }
    // The number after the byte-order mark is stored in that order: 42 is 2A 00 after II and 00 2A
    // after MM; 43 marks BigTIFF.
    if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)))) {
        return ImageFormat::tiff;
    }
    if (got == 0) {
        throw ImageError("unknown image format (not PNG, JPEG or TIFF): " + input.name() + " is empty");
    }
    throw ImageError("unknown image format (not PNG, JPEG or TIFF): " + input.name());
}

DecodedImage finishDecoding(InterleavedImage image, std::uint16_t orientation, Delivery delivery) {
    // Turning works on planes, so a caller that asked for interleaved samples must still check
    // whether samples is set.
    if (delivery == Delivery::interleaved && !orientationApplies(orientation)) {
        DecodedImage decoded;
        // The shape is taken before the move below empties image.
        decoded.document = documentShape(image);
        decoded.orientation = orientation;
        decoded.samples = std::move(image);
        return decoded;
    }
    DecodedImage decoded;
    decoded.document = toDocument(std::move(image));
    decoded.orientation = orientation;
    applyOrientation(decoded.document, orientation);
    return decoded;
}

DecodedImage decodeImage(const ImageInput& input, Delivery delivery) {
    try {
        switch (detectImageFormat(input)) {
        case ImageFormat::png: return decodePng(input, delivery);
        case ImageFormat::jpeg: return decodeJpeg(input, delivery);
        case ImageFormat::tiff: return decodeTiff(input, delivery);
        }
    } catch (const std::bad_alloc&) {
        // A size the file may well hold, but not this machine.
        throw ImageError("not enough memory to decode " + input.name());
    } catch (const std::length_error&) {
        // A container throws this for a size beyond its max_size, before it tries to allocate.
        throw ImageError("not enough memory to decode " + input.name());
    }
    throw ImageError("unknown image format: " + input.name());
}

DecodedImage decodeImage(const std::filesystem::path& path, Delivery delivery) {
    // The temporary input lives until the call returns, so the decoder can read from it
    // throughout.
    return decodeImage(ImageInput::open(path), delivery);
}

document::ImageDocument decodeImageFile(const std::filesystem::path& path) {
    return decodeImage(path).document;
}

} // namespace imaging
