// TIFF through libtiff: RGB, CMYK and grayscale at 8 or 16 bits, strips or
// tiles, contiguous or separate planes; palette and YCbCr files through
// libtiff's own RGBA reader. The first image of the file is read, and turned
// by its orientation tag.
#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/Interleaved.h"
#include "tools/imaging/Orientation.h"
#include "tools/imaging/TiffFile.h"

namespace imaging {
namespace {

struct TiffShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED; // the kind of the first extra sample, if any
    std::uint16_t extraCount = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

TiffShape readShape(TIFF* tiff, const std::string& name) {
    TiffShape shape;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height) != 1) {
        throw ImageError("TIFF " + name + " has no image size");
    }
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &shape.photometric) != 1) {
        throw ImageError("TIFF " + name + " does not say how its samples are coloured (no photometric tag)");
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &shape.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &shape.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &shape.inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &shape.orientation);
    std::uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &shape.extraCount, &extraKinds) == 1 && shape.extraCount > 0 &&
        extraKinds != nullptr) {
        shape.firstExtra = extraKinds[0];
    } else {
        shape.extraCount = 0;
    }
    return shape;
}

// Every sample of the image, interleaved, samplesPerPixel a pixel.
std::vector<std::uint8_t> readAllSamples(const TiffFile& file, const TiffShape& shape,
                                         const std::filesystem::path& path) {
    TIFF* tiff = file.get();
    const std::size_t bytesPerSample = shape.bitsPerSample / 8u;
    const std::size_t pixelBytes = bytesPerSample * shape.samplesPerPixel;
    const std::size_t rowBytes = pixelBytes * shape.width;
    std::vector<std::uint8_t> samples(rowBytes * shape.height);
    const bool separate = shape.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t passes = separate ? shape.samplesPerPixel : 1;
    // One sample (separate) or all of a pixel's samples (contiguous) from `from` to the image.
    const std::size_t pieceBytes = separate ? bytesPerSample : pixelBytes;
    auto place = [&](const std::uint8_t* from, std::uint32_t x, std::uint32_t y, std::uint16_t sample) {
        std::uint8_t* to = samples.data() + std::size_t{y} * rowBytes + std::size_t{x} * pixelBytes +
                           (separate ? sample * bytesPerSample : 0);
        std::memcpy(to, from, pieceBytes);
    };
    auto fail = [&]() -> ImageError { return damagedOrTruncated("TIFF", path); };

    if (TIFFIsTiled(tiff) != 0) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 ||
            static_cast<std::uint64_t>(tileSize) < std::uint64_t{tileWidth} * tileHeight * pieceBytes) {
            throw fail();
        }
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (std::uint16_t sample = 0; sample < passes; ++sample) {
            for (std::uint32_t top = 0; top < shape.height; top += tileHeight) {
                for (std::uint32_t left = 0; left < shape.width; left += tileWidth) {
                    if (TIFFReadTile(tiff, tile.data(), left, top, 0, sample) < 0) {
                        throw fail();
                    }
                    const std::uint32_t rows = std::min(tileHeight, shape.height - top);
                    const std::uint32_t columns = std::min(tileWidth, shape.width - left);
                    for (std::uint32_t y = 0; y < rows; ++y) {
                        for (std::uint32_t x = 0; x < columns; ++x) {
                            place(tile.data() + (std::size_t{y} * tileWidth + x) * pieceBytes, left + x, top + y,
                                  sample);
                        }
                    }
                }
            }
        }
        return samples;
    }

    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    if (lineSize <= 0 || static_cast<std::uint64_t>(lineSize) < std::uint64_t{shape.width} * pieceBytes) {
        throw fail();
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    for (std::uint16_t sample = 0; sample < passes; ++sample) {
        for (std::uint32_t y = 0; y < shape.height; ++y) {
            if (!separate && static_cast<std::size_t>(lineSize) == rowBytes) {
                // A contiguous scanline is the row as it is.
                if (TIFFReadScanline(tiff, samples.data() + std::size_t{y} * rowBytes, y, sample) < 0) {
                    throw fail();
                }
                continue;
            }
            if (TIFFReadScanline(tiff, line.data(), y, sample) < 0) {
                throw fail();
            }
            for (std::uint32_t x = 0; x < shape.width; ++x) {
                place(line.data() + std::size_t{x} * pieceBytes, x, y, sample);
            }
        }
    }
    return samples;
}

// Palette, YCbCr and the like, which are RGB images however they are stored.
// The raster is asked for in the file's own orientation, so that it comes in
// stored order like the other kinds and is turned the same way afterwards.
InterleavedImage readThroughRgba(const TiffFile& file, const TiffShape& shape, const std::filesystem::path& path) {
    const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
    std::vector<std::uint32_t> raster(pixels);
    const int asStored = orientationApplies(shape.orientation) ? shape.orientation : ORIENTATION_TOPLEFT;
    if (TIFFReadRGBAImageOriented(file.get(), shape.width, shape.height, raster.data(), asStored, 0) != 1) {
        throw damagedOrTruncated("TIFF", path);
    }
    InterleavedImage image;
    image.width = shape.width;
    image.height = shape.height;
    image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    image.hasAlpha = shape.extraCount > 0;
    const std::size_t perPixel = image.hasAlpha ? 4 : 3;
    image.samples.resize(pixels * perPixel);
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const std::uint32_t v = raster[p];
        std::uint8_t* out = image.samples.data() + p * perPixel;
        out[0] = static_cast<std::uint8_t>(TIFFGetR(v));
        out[1] = static_cast<std::uint8_t>(TIFFGetG(v));
        out[2] = static_cast<std::uint8_t>(TIFFGetB(v));
        if (image.hasAlpha) {
            out[3] = static_cast<std::uint8_t>(TIFFGetA(v));
        }
    }
    return image;
}

// Colour from premultiplied (associated) alpha back to straight colour.
void unpremultiply(InterleavedImage& image) {
    const std::size_t colour = image.channelTypes.size();
    const std::size_t perPixel = colour + 1;
    for (std::size_t p = 0; p + perPixel <= image.samples.size(); p += perPixel) {
        const unsigned alpha = image.samples[p + colour];
        for (std::size_t c = 0; c < colour; ++c) {
            const unsigned value = image.samples[p + c];
            image.samples[p + c] =
                alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
        }
    }
}

// The file opened for reading; one that libtiff cannot open, after the
// signature told it is a TIFF, lacks its header or first directory.
std::unique_ptr<TiffFile> openTiff(const std::filesystem::path& path) {
    try {
        return std::make_unique<TiffFile>(path, "r");
    } catch (const ImageError&) {
        throw damagedOrTruncated("TIFF", path);
    }
}

// The document in the view's order.
DecodedImage oriented(InterleavedImage image, std::uint16_t orientation, const std::string& name) {
    try {
        DecodedImage decoded{toDocument(std::move(image)), orientation};
        applyOrientation(decoded.document, orientation);
        return decoded;
    } catch (const ImageError& error) {
        throw ImageError("TIFF " + name + ": " + error.what());
    }
}

} // namespace

namespace {

DecodedImage decodeFirstPage(const TiffFile& file, const std::filesystem::path& path) {
    const std::string name = path.string();
    const TiffShape shape = readShape(file.get(), name);
    const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
    if (pixels == 0 || pixels > document::maxDocumentPixels) {
        throw ImageError("TIFF " + name + " of " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                         " pixels is too large");
    }
    std::vector<std::uint8_t> icc;
    std::uint32_t iccSize = 0;
    void* iccData = nullptr;
    if (TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &iccSize, &iccData) == 1 && iccData != nullptr) {
        icc.assign(static_cast<const std::uint8_t*>(iccData), static_cast<const std::uint8_t*>(iccData) + iccSize);
    }

    InterleavedImage image;
    std::size_t colour = 0;
    switch (shape.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        image.imageMode = document::modeGrayscale;
        image.channelTypes = {document::channelGray};
        image.invertColour = shape.photometric == PHOTOMETRIC_MINISWHITE;
        colour = 1;
        break;
    case PHOTOMETRIC_RGB:
        image.imageMode = document::modeRgb;
        image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
        colour = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (shape.inkSet != INKSET_CMYK) {
            throw ImageError("TIFF " + name + " holds inks other than CMYK, which is not supported");
        }
        image.imageMode = document::modeCmyk;
        image.channelTypes = {document::channelCyan, document::channelMagenta, document::channelYellow,
                              document::channelBlack};
        image.invertColour = true; // ink in the file, 255 = no ink for the host
        colour = 4;
        break;
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR:
        if (shape.bitsPerSample > 8) {
            throw ImageError("TIFF " + name + ": palette or YCbCr images of " + std::to_string(shape.bitsPerSample) +
                             " bits are not supported");
        }
        image = readThroughRgba(file, shape, path);
        image.icc = std::move(icc);
        return oriented(std::move(image), shape.orientation, name);
    default:
        throw ImageError("TIFF " + name + " uses a colour model that is not supported (photometric " +
                         std::to_string(shape.photometric) + ")");
    }
    if (shape.sampleFormat != SAMPLEFORMAT_UINT && shape.sampleFormat != SAMPLEFORMAT_VOID) {
        throw ImageError("TIFF " + name + " has signed or floating-point samples, which are not supported");
    }
    if (shape.bitsPerSample != 8 && shape.bitsPerSample != 16) {
        throw ImageError("TIFF " + name + " has " + std::to_string(shape.bitsPerSample) +
                         " bits a sample; 8 and 16 are supported");
    }
    if (shape.samplesPerPixel < colour) {
        throw ImageError("TIFF " + name + " has " + std::to_string(shape.samplesPerPixel) +
                         " samples a pixel, fewer than its colour model needs");
    }
    const bool alpha = shape.samplesPerPixel > colour && shape.extraCount > 0 &&
                       (shape.firstExtra == EXTRASAMPLE_ASSOCALPHA || shape.firstExtra == EXTRASAMPLE_UNASSALPHA);

    std::vector<std::uint8_t> all = readAllSamples(file, shape, path);
    image.width = shape.width;
    image.height = shape.height;
    image.depth = shape.bitsPerSample;
    image.hasAlpha = alpha;
    image.icc = std::move(icc);
    // Keep the colour samples and the alpha, drop any other extra samples.
    const std::size_t bytesPerSample = shape.bitsPerSample / 8u;
    const std::size_t keep = (colour + (alpha ? 1 : 0)) * bytesPerSample;
    const std::size_t stride = std::size_t{shape.samplesPerPixel} * bytesPerSample;
    if (keep == stride) {
        image.samples = std::move(all);
    } else {
        image.samples.resize(pixels * keep);
        for (std::uint64_t p = 0; p < pixels; ++p) {
            std::memcpy(image.samples.data() + p * keep, all.data() + p * stride, keep);
        }
    }
    if (alpha && shape.firstExtra == EXTRASAMPLE_ASSOCALPHA && shape.bitsPerSample == 8) {
        unpremultiply(image);
    }
    return oriented(std::move(image), shape.orientation, name);
}

} // namespace

DecodedImage decodeTiff(const std::filesystem::path& path) {
    const std::unique_ptr<TiffFile> opened = openTiff(path);
    DecodedImage decoded = decodeFirstPage(*opened, path);
    // Counted after the first page is read; the count leaves the current page as it is.
    decoded.pages = std::max<unsigned>(1, TIFFNumberOfDirectories(opened->get()));
    return decoded;
}

} // namespace imaging
