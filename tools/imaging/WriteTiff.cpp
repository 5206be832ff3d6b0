/*
 * Writes interleaved samples as an uncompressed TIFF, in strips or tiles, with the planes
 * interleaved or separate. The sizes are checked first, then the tags are set, since libtiff needs
 * the layout before it accepts pixel data. One lambda finds the source bytes for both storage
 * forms, and each form copies them into a small buffer that goes to libtiff piece by piece. A
 * failed write ends the loops, and that failure or a failed close becomes one ImageError carrying
 * libtiff's own message when there is one.
 */
#include "tools/imaging/WriteTiff.h"

#include <algorithm>
#include <cstring>

#include "tools/imaging/ImageError.h"
#include "tools/imaging/TiffFile.h"

namespace imaging {
namespace {

// TIFF requires tile sides to be multiples of 16, so this is the smallest allowed; small test
// images can then still span several tiles.
constexpr std::uint32_t tileSide = 16;

} // namespace

void writeTiff(const std::filesystem::path& path, const TiffPixels& pixels) {
    const std::string name = path.string();
    const std::size_t bytesPerSample = pixels.bitsPerSample / 8u;
    const std::size_t pixelBytes = bytesPerSample * pixels.samplesPerPixel;
    const std::size_t rowBytes = pixelBytes * pixels.width;
    // Checked before the file is opened, so a mismatch leaves an existing file at this path
    // untouched. The copy loops below rely on the size and do no bounds check of their own.
    if (pixels.samples.size() != rowBytes * pixels.height || pixels.extraSamples > pixels.samplesPerPixel) {
        throw ImageError("cannot write " + name + ": the samples do not match the image size");
    }
    TiffFile file(path, "w");
    TIFF* tiff = file.get();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, pixels.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, pixels.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, pixels.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, pixels.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, pixels.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, pixels.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, pixels.orientation);
    if (pixels.photometric == PHOTOMETRIC_SEPARATED) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    if (pixels.extraSamples > 0) {
        // The tag needs one entry for each extra sample. Only the first takes the caller's kind;
        // with 3 extra samples and kind 2 the list is 2, 0, 0.
        std::vector<std::uint16_t> kinds(pixels.extraSamples, EXTRASAMPLE_UNSPECIFIED);
        kinds[0] = pixels.extraKind;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, pixels.extraSamples, kinds.data());
    }
    if (!pixels.icc.empty()) {
        // This tag takes a count and a pointer through variable arguments, so the count must be
        // cast to exactly 32 bits.
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(pixels.icc.size()), pixels.icc.data());
    }
    // Separate planes are written in one pass per sample, moving one sample at a time; interleaved
    // data takes a single pass that moves whole pixels.
    const std::uint16_t passes = pixels.separatePlanes ? pixels.samplesPerPixel : 1;
    const std::size_t pieceBytes = pixels.separatePlanes ? bytesPerSample : pixelBytes;
    // Address of the piece to copy, with the source interleaved in both cases. For 16-bit RGB 10
    // pixels wide, a row is 60 bytes, so x = 2, y = 1, sample = 1 gives 60 + 12 + 2 = 74 with
    // separate planes, and 72, the pixel's start, otherwise.
    auto pieceAt = [&](std::uint32_t x, std::uint32_t y, std::uint16_t sample) {
        return pixels.samples.data() + std::size_t{y} * rowBytes + std::size_t{x} * pixelBytes +
               (pixels.separatePlanes ? sample * bytesPerSample : 0);
    };
    bool ok = true;
    if (pixels.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
        std::vector<std::uint8_t> tile(std::size_t{tileSide} * tileSide * pieceBytes);
        for (std::uint16_t sample = 0; ok && sample < passes; ++sample) {
            for (std::uint32_t top = 0; ok && top < pixels.height; top += tileSide) {
                for (std::uint32_t left = 0; ok && left < pixels.width; left += tileSide) {
                    // Tiles at the right and bottom edges are stored full size, so the buffer is
                    // cleared to keep the previous tile's pixels out of the padding. At width 20
                    // the second tile holds columns 16 to 19 and 12 columns of zeros.
                    std::fill(tile.begin(), tile.end(), std::uint8_t{0});
                    for (std::uint32_t y = top; y < std::min(top + tileSide, pixels.height); ++y) {
                        for (std::uint32_t x = left; x < std::min(left + tileSide, pixels.width); ++x) {
                            std::memcpy(tile.data() + (std::size_t{y - top} * tileSide + (x - left)) * pieceBytes,
                                        pieceAt(x, y, sample), pieceBytes);
                        }
                    }
                    ok = TIFFWriteTile(tiff, tile.data(), left, top, 0, sample) >= 0;
                }
            }
        }
    } else {
        // Passing 0 lets libtiff choose the strip height. It works that out from the row size, so
        // the width, sample and plane tags must already be set.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        std::vector<std::uint8_t> line(pieceBytes * pixels.width);
        for (std::uint16_t sample = 0; ok && sample < passes; ++sample) {
            for (std::uint32_t y = 0; ok && y < pixels.height; ++y) {
                for (std::uint32_t x = 0; x < pixels.width; ++x) {
                    std::memcpy(line.data() + std::size_t{x} * pieceBytes, pieceAt(x, y, sample), pieceBytes);
                }
                ok = TIFFWriteScanline(tiff, line.data(), y, sample) == 1;
            }
        }
    }
    // Data may still be buffered until the close, so its result counts as part of the write. After
    // a failed write the close is skipped here and left to the destructor.
    if (!ok || !file.close()) {
        throw ImageError("cannot write " + name + (file.error().empty() ? std::string() : ": " + file.error()));
    }
}

} // namespace imaging
