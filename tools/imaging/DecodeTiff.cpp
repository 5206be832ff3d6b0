// TIFF through libtiff: RGB, CMYK and grayscale at 8 or 16 bits, strips or
// tiles, contiguous or separate planes; palette and YCbCr files through
// libtiff's own RGBA reader. The first image of the file is read, and turned
// by its orientation tag.
#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"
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

// How many bytes a codec can make of one byte at most: the bound of a strip
// or tile's decoded size by its byte count. Deflate makes at most 258 bytes
// of 2 bits; LZW at most 4096 of a 9-bit code; PackBits 128 of 2 bytes; a
// JPEG block (64 samples, or with subsampling up to 192 of the pixels'
// samples) costs at least 2 bits. The others have no useful bound of their
// own; their strips are read row by row all the same.
std::uint64_t mostBytesPerByte(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_JPEG: return 1024;
    default: return std::uint64_t{1} << 16;
    }
}

// Each strip or tile must lie inside the file, and its byte count must be
// able to hold what it decodes to, before anything of the image's size is
// made: a header's claim the file cannot hold is refused here. So must the
// whole file hold all of them together: strips that point at the same bytes
// would otherwise make an image of any size out of one strip's worth.
void checkStriles(TIFF* tiff, const TiffShape& shape, std::uint64_t fileBytes, const std::string& name) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0) {
        throw damagedOrTruncated("TIFF", name, "it has no strips or tiles");
    }
    // Each offset and byte count takes at least 2 bytes of the file when there is more than one.
    if (count > 1 && std::uint64_t{count} * 4 > fileBytes) {
        throw claimBeyondBytes("TIFF", name, shape.width, shape.height, fileBytes);
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t ratio = mostBytesPerByte(compression);
    std::uint32_t rowsPerStrip = shape.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, shape.height);
    const std::uint32_t stripsPerPlane = (shape.height + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint64_t tileBytes = tiled ? TIFFTileSize64(tiff) : 0;
    const std::uint64_t mostDecoded = ratio * fileBytes;
    std::uint64_t allDecoded = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (failed != 0 || offset > fileBytes || bytes > fileBytes - offset) {
            throw damagedOrTruncated("TIFF", name,
                                     std::string(tiled ? "tile " : "strip ") + std::to_string(i + 1) + " of " +
                                         std::to_string(count) + " lies beyond the end of the file");
        }
        std::uint64_t decoded = tileBytes;
        if (!tiled) {
            const std::uint32_t first = (i % stripsPerPlane) * rowsPerStrip;
            decoded = TIFFVStripSize64(tiff, std::min(rowsPerStrip, shape.height - first));
        }
        if (decoded > ratio * bytes || decoded > mostDecoded - allDecoded) {
            throw claimBeyondBytes("TIFF", name, shape.width, shape.height, fileBytes);
        }
        allDecoded += decoded;
    }
}

// Refuses the file once libjpeg has warned of the JPEG data it decoded: it
// papers over corrupt or missing data and goes on, so the pixels would not
// be the file's.
void refuseCorruptJpeg(const TiffFile& file, const std::string& name) {
    if (!file.jpegWarning().empty()) {
        throw damagedOrTruncated("TIFF", name, "its JPEG-compressed data is corrupt (" + file.jpegWarning() + ")");
    }
}

// Every sample of the image, interleaved, samplesPerPixel a pixel; the rows
// are added as the file delivers them.
SampleBuffer readAllSamples(const TiffFile& file, const TiffShape& shape, const std::string& name) {
    TIFF* tiff = file.get();
    const std::size_t bytesPerSample = shape.bitsPerSample / 8u;
    const std::size_t pixelBytes = bytesPerSample * shape.samplesPerPixel;
    const std::size_t rowBytes = pixelBytes * shape.width;
    const std::size_t whole = rowBytes * shape.height;
    SampleBuffer samples;
    const bool separate = shape.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t passes = separate ? shape.samplesPerPixel : 1;
    // One sample (separate) or all of a pixel's samples (contiguous) from `from` to the image.
    const std::size_t pieceBytes = separate ? bytesPerSample : pixelBytes;
    auto place = [&](const std::uint8_t* from, std::uint32_t x, std::uint32_t y, std::uint16_t sample) {
        std::uint8_t* to = samples.data() + std::size_t{y} * rowBytes + std::size_t{x} * pixelBytes +
                           (separate ? sample * bytesPerSample : 0);
        std::memcpy(to, from, pieceBytes);
    };
    // Rows up to `end` exist (the first pass adds them).
    auto reach = [&](std::uint32_t end) {
        if (samples.size() < std::size_t{end} * rowBytes) samples.resize(std::size_t{end} * rowBytes, whole);
    };
    auto fail = [&]() -> ImageError { return damagedOrTruncated("TIFF", name); };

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
                const std::uint32_t rows = std::min(tileHeight, shape.height - top);
                for (std::uint32_t left = 0; left < shape.width; left += tileWidth) {
                    if (TIFFReadTile(tiff, tile.data(), left, top, 0, sample) < 0) {
                        throw fail();
                    }
                    refuseCorruptJpeg(file, name);
                    reach(top + rows);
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
            if (TIFFReadScanline(tiff, line.data(), y, sample) < 0) {
                throw fail();
            }
            refuseCorruptJpeg(file, name);
            reach(y + 1);
            if (!separate && static_cast<std::size_t>(lineSize) == rowBytes) {
                std::memcpy(samples.data() + std::size_t{y} * rowBytes, line.data(), rowBytes);
                continue;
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
//
// The raster is read a band of strips (or a row of tiles) at a time, and
// the image grows by each band.
InterleavedImage readThroughRgba(const TiffFile& file, const TiffShape& shape, const std::string& name) {
    TIFF* tiff = file.get();
    char problem[1024] = {};
    struct Rgba {
        TIFFRGBAImage image{};
        bool begun = false;
        ~Rgba() {
            if (begun) TIFFRGBAImageEnd(&image);
        }
    } rgba;
    // Told to stop at the first strip or tile it cannot read: otherwise the
    // raster keeps whatever it held there and a damaged file reads as whole.
    if (TIFFRGBAImageOK(tiff, problem) != 1 || TIFFRGBAImageBegin(&rgba.image, tiff, 1, problem) != 1) {
        throw damagedOrTruncated("TIFF", name);
    }
    rgba.begun = true;
    rgba.image.req_orientation =
        static_cast<std::uint16_t>(orientationApplies(shape.orientation) ? shape.orientation : ORIENTATION_TOPLEFT);
    std::uint32_t band = 0;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = std::clamp<std::uint32_t>(band, 1, shape.height);

    InterleavedImage image;
    image.width = shape.width;
    image.height = shape.height;
    image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    image.hasAlpha = shape.extraCount > 0;
    const std::size_t perPixel = image.hasAlpha ? 4 : 3;
    const std::size_t whole = std::size_t{shape.width} * shape.height * perPixel;
    std::vector<std::uint32_t> raster;
    for (std::uint32_t top = 0; top < shape.height; top += band) {
        const std::uint32_t rows = std::min(band, shape.height - top);
        const std::size_t pixels = std::size_t{shape.width} * rows;
        raster.resize(pixels);
        rgba.image.row_offset = static_cast<int>(top);
        rgba.image.col_offset = 0;
        if (TIFFRGBAImageGet(&rgba.image, raster.data(), shape.width, rows) != 1) {
            throw damagedOrTruncated("TIFF", name);
        }
        refuseCorruptJpeg(file, name);
        std::uint8_t* out = image.samples.append(pixels * perPixel, whole);
        for (std::size_t p = 0; p < pixels; ++p, out += perPixel) {
            const std::uint32_t v = raster[p];
            out[0] = static_cast<std::uint8_t>(TIFFGetR(v));
            out[1] = static_cast<std::uint8_t>(TIFFGetG(v));
            out[2] = static_cast<std::uint8_t>(TIFFGetB(v));
            if (image.hasAlpha) {
                out[3] = static_cast<std::uint8_t>(TIFFGetA(v));
            }
        }
    }
    return image;
}

// Colour from premultiplied (associated) alpha back to straight colour.
void unpremultiply(InterleavedImage& image) {
    const std::size_t colour = image.channelTypes.size();
    const std::size_t perPixel = colour + 1;
    std::uint8_t* samples = image.samples.data();
    for (std::size_t p = 0; p + perPixel <= image.samples.size(); p += perPixel) {
        const unsigned alpha = samples[p + colour];
        for (std::size_t c = 0; c < colour; ++c) {
            const unsigned value = samples[p + c];
            samples[p + c] =
                alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
        }
    }
}

// The file opened for reading; one that libtiff cannot open, after the
// signature told it is a TIFF, lacks its header or first directory.
std::unique_ptr<TiffFile> openTiff(const ImageInput& input) {
    try {
        return std::make_unique<TiffFile>(input);
    } catch (const ImageError&) {
        throw damagedOrTruncated("TIFF", input.name());
    }
}

// The document in the view's order.
DecodedImage oriented(InterleavedImage image, std::uint16_t orientation, const std::string& name, Delivery delivery) {
    try {
        return finishDecoding(std::move(image), orientation, delivery);
    } catch (const ImageError& error) {
        throw ImageError("TIFF " + name + ": " + error.what());
    }
}

} // namespace

namespace {

// The page's size, refused when it holds no pixels or more than a document may.
std::uint64_t pixelsOf(const TiffShape& shape, const std::string& name) {
    const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
    if (pixels == 0) {
        throw ImageError("TIFF " + name + " has no pixels (" + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height) + ")");
    }
    if (pixels > document::maxDocumentPixels) {
        throw tooLarge("TIFF", name, shape.width, shape.height);
    }
    return pixels;
}

// The ICC profile the page embeds, or none.
std::vector<std::uint8_t> embeddedProfile(const TiffFile& file) {
    std::uint32_t iccSize = 0;
    void* iccData = nullptr;
    if (TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &iccSize, &iccData) != 1 || iccData == nullptr) {
        return {};
    }
    const auto* const bytes = static_cast<const std::uint8_t*>(iccData);
    return {bytes, bytes + iccSize};
}

// The document's mode and channels for the photometric of a page whose
// samples are read as they are stored, and how many of its samples are
// colour; 0 for a palette or YCbCr page, which libtiff reads as RGBA.
std::size_t colourModelOf(const TiffShape& shape, const std::string& name, InterleavedImage& image) {
    switch (shape.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        image.imageMode = document::modeGrayscale;
        image.channelTypes = {document::channelGray};
        image.invertColour = shape.photometric == PHOTOMETRIC_MINISWHITE;
        return 1;
    case PHOTOMETRIC_RGB:
        image.imageMode = document::modeRgb;
        image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
        return 3;
    case PHOTOMETRIC_SEPARATED:
        if (shape.inkSet != INKSET_CMYK) {
            throw ImageError("TIFF " + name + " holds inks other than CMYK, which is not supported");
        }
        image.imageMode = document::modeCmyk;
        image.channelTypes = {document::channelCyan, document::channelMagenta, document::channelYellow,
                              document::channelBlack};
        image.invertColour = true; // ink in the file, 255 = no ink for the host
        return 4;
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR:
        if (shape.bitsPerSample > 8) {
            throw ImageError("TIFF " + name + ": palette or YCbCr images of " + std::to_string(shape.bitsPerSample) +
                             " bits are not supported");
        }
        return 0;
    default:
        throw ImageError("TIFF " + name + " uses a colour model that is not supported (photometric " +
                         std::to_string(shape.photometric) + ")");
    }
}

// What the stored samples must be for `colour` of them to be read as they are.
void checkStoredSamples(const TiffShape& shape, std::size_t colour, const std::string& name) {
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
}

// Keeps the first `keep` bytes of each pixel of `stride`: the colour samples
// and the alpha, without any other extra samples. In place: each pixel moves
// down, never onto one not yet moved.
void keepLeadingSamples(SampleBuffer& all, std::uint64_t pixels, std::size_t keep, std::size_t stride) {
    if (keep == stride) return;
    for (std::uint64_t p = 1; p < pixels; ++p) {
        std::memmove(all.data() + p * keep, all.data() + p * stride, keep);
    }
    all.resize(static_cast<std::size_t>(pixels * keep));
}

DecodedImage decodeFirstPage(const TiffFile& file, const ImageInput& input, Delivery delivery) {
    const std::string& name = input.name();
    const TiffShape shape = readShape(file.get(), name);
    const std::uint64_t pixels = pixelsOf(shape, name);
    std::vector<std::uint8_t> icc = embeddedProfile(file);

    InterleavedImage image;
    const std::size_t colour = colourModelOf(shape, name, image);
    if (colour == 0) {
        checkStriles(file.get(), shape, input.size(), name);
        image = readThroughRgba(file, shape, name);
        image.icc = std::move(icc);
        return oriented(std::move(image), shape.orientation, name, delivery);
    }
    checkStoredSamples(shape, colour, name);
    const bool alpha = shape.samplesPerPixel > colour && shape.extraCount > 0 &&
                       (shape.firstExtra == EXTRASAMPLE_ASSOCALPHA || shape.firstExtra == EXTRASAMPLE_UNASSALPHA);

    checkStriles(file.get(), shape, input.size(), name);
    SampleBuffer all = readAllSamples(file, shape, name);
    image.width = shape.width;
    image.height = shape.height;
    image.depth = shape.bitsPerSample;
    image.hasAlpha = alpha;
    image.icc = std::move(icc);
    const std::size_t bytesPerSample = shape.bitsPerSample / 8u;
    keepLeadingSamples(all, pixels, (colour + (alpha ? 1 : 0)) * bytesPerSample,
                       std::size_t{shape.samplesPerPixel} * bytesPerSample);
    image.samples = std::move(all);
    if (alpha && shape.firstExtra == EXTRASAMPLE_ASSOCALPHA && shape.bitsPerSample == 8) {
        unpremultiply(image);
    }
    return oriented(std::move(image), shape.orientation, name, delivery);
}

} // namespace

DecodedImage decodeTiff(const ImageInput& input, Delivery delivery) {
    const std::unique_ptr<TiffFile> opened = openTiff(input);
    DecodedImage decoded = decodeFirstPage(*opened, input, delivery);
    // Counted after the first page is read; the count leaves the current page as it is.
    decoded.pages = std::max<unsigned>(1, TIFFNumberOfDirectories(opened->get()));
    return decoded;
}

} // namespace imaging
