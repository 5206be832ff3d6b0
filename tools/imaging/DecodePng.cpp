// PNG through libpng. libpng reports errors by longjmp; every function that
// sets the jump point below holds only trivially destructible locals, and all
// owned memory lives in its caller, so no destructor is ever skipped.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"
#include "tools/imaging/Interleaved.h"
#include "tools/imaging/Orientation.h"
#include "tools/imaging/PngInflate.h"

namespace imaging {
namespace {

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngReader() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
};

[[noreturn]] void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct PngShape {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    int bitDepth = 0;
    int interlace = PNG_INTERLACE_NONE;
    unsigned storedPixelBits = 0; // a pixel as the file stores it, before the transforms
    png_size_t rowBytes = 0;
    // The rows as stored, for their inflation in one go (PngInflate.h);
    // none when the header has what is left to libpng.
    std::optional<PngRowsShape> stored;
};

// The stored rows' shape as libpng has read the header, the palette and
// tRNS (a tRNS libpng found invalid is none to it). A transparent colour
// beyond the bit depth is left to libpng, which matches it in its own way.
std::optional<PngRowsShape> storedShapeOf(png_structp png, png_infop info, std::uint64_t firstIdat) {
    PngRowsShape shape;
    shape.width = png_get_image_width(png, info);
    shape.height = png_get_image_height(png, info);
    shape.colourType = png_get_color_type(png, info);
    shape.bitDepth = png_get_bit_depth(png, info);
    shape.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    shape.firstIdat = firstIdat;
    if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) == 0 || colours == nullptr || count <= 0) {
            return std::nullopt;
        }
        for (int i = 0; i < count; ++i) shape.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        if (png_get_tRNS(png, info, &alpha, &count, &colour) == 0) {
            return std::nullopt;
        }
        if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
            if (alpha == nullptr || count <= 0) return std::nullopt;
            shape.paletteAlpha.assign(alpha, alpha + count);
        } else {
            if (colour == nullptr) return std::nullopt;
            const unsigned most = (1u << shape.bitDepth) - 1;
            const bool gray = shape.colourType == PNG_COLOR_TYPE_GRAY;
            const std::array<std::uint16_t, 3> values =
                gray ? std::array<std::uint16_t, 3>{colour->gray, 0, 0}
                     : std::array<std::uint16_t, 3>{colour->red, colour->green, colour->blue};
            if (values[0] > most || values[1] > most || values[2] > most) return std::nullopt;
            shape.transparent = values;
        }
    }
    return shape;
}

void readFromInput(png_structp png, png_bytep to, png_size_t count) {
    auto* cursor = static_cast<InputCursor*>(png_get_io_ptr(png));
    std::size_t got = 0;
    try {
        got = cursor->read(to, count);
    } catch (const ImageError&) {
        got = 0; // the read fails below, as at the end of the file
    }
    if (got != count) {
        png_error(png, "unexpected end of the file");
    }
}

// Reads the header and sets the transforms: palette to RGB, small grays to
// 8 bits, tRNS to alpha, 16-bit samples to this machine's byte order. The
// size limits are the PNG format's own, not libpng's default of a million
// columns and rows: the tool's limit is checked by the caller.
bool readHeader(PngReader& reader, InputCursor& cursor, PngShape& shape) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_set_read_fn(reader.png, &cursor, readFromInput);
    png_set_user_limits(reader.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    const int bitDepth = png_get_bit_depth(reader.png, reader.info);
    shape.storedPixelBits = static_cast<unsigned>(png_get_channels(reader.png, reader.info) * bitDepth);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(reader.png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(reader.png);
    }
    if (png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(reader.png);
    }
    if (bitDepth == 16) {
        png_set_swap(reader.png);
    }
    shape.width = png_get_image_width(reader.png, reader.info);
    shape.height = png_get_image_height(reader.png, reader.info);
    shape.interlace = png_get_interlace_type(reader.png, reader.info);
    // libpng stops after the first IDAT chunk's length and type.
    shape.stored = storedShapeOf(reader.png, reader.info, cursor.position() - 8);
    return true;
}

// After the caller has checked the size: libpng allocates its row buffers here.
bool startRows(PngReader& reader, PngShape& shape) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_read_update_info(reader.png, reader.info);
    shape.colorType = png_get_color_type(reader.png, reader.info);
    shape.bitDepth = png_get_bit_depth(reader.png, reader.info);
    shape.rowBytes = png_get_rowbytes(reader.png, reader.info);
    return true;
}

bool readRow(PngReader& reader, png_bytep row) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_read_row(reader.png, row, nullptr);
    return true;
}

bool readEnd(PngReader& reader) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_read_end(reader.png, nullptr);
    return true;
}

// The rows of a non-interlaced image, each added as it arrives.
bool readStraightRows(PngReader& reader, const PngShape& shape, SampleBuffer& samples) {
    const std::size_t whole = shape.rowBytes * shape.height;
    for (png_uint_32 y = 0; y < shape.height; ++y) {
        if (!readRow(reader, samples.append(shape.rowBytes, whole))) {
            return false;
        }
    }
    return true;
}

// An interlaced image comes as seven reduced images, the last of them every
// other row. The first six are kept as they arrive; the whole image is made
// only when the seventh starts, by which time the file has delivered half
// of it, and the seventh's rows go into it as they come.
bool readInterlacedRows(PngReader& reader, const PngShape& shape, std::size_t pixelBytes, SampleBuffer& samples) {
    std::vector<SampleBuffer> passes(PNG_INTERLACE_ADAM7_PASSES);
    // libpng writes a whole row's bytes, the pass's pixels first.
    std::vector<std::uint8_t> row(shape.rowBytes);
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(shape.width, pass);
        const png_uint_32 rows = PNG_PASS_ROWS(shape.height, pass);
        if (columns == 0 || rows == 0) continue;
        const std::size_t rowBytes = std::size_t{columns} * pixelBytes;
        const bool last = pass == PNG_INTERLACE_ADAM7_PASSES - 1;
        auto place = [&](const std::uint8_t* from, int ofPass, png_uint_32 passRow) {
            const std::size_t y = PNG_ROW_FROM_PASS_ROW(passRow, ofPass);
            const png_uint_32 passColumns = PNG_PASS_COLS(shape.width, ofPass);
            for (png_uint_32 x = 0; x < passColumns; ++x) {
                std::memcpy(samples.data() + y * shape.rowBytes + PNG_COL_FROM_PASS_COL(x, ofPass) * pixelBytes,
                            from + std::size_t{x} * pixelBytes, pixelBytes);
            }
        };
        if (last) {
            samples.resize(shape.rowBytes * shape.height);
            for (int earlier = 0; earlier < pass; ++earlier) {
                const png_uint_32 earlierRows = PNG_PASS_ROWS(shape.height, earlier);
                const std::size_t earlierBytes = std::size_t{PNG_PASS_COLS(shape.width, earlier)} * pixelBytes;
                for (png_uint_32 r = 0; r < earlierRows && earlierBytes > 0; ++r) {
                    place(passes[earlier].data() + r * earlierBytes, earlier, r);
                }
                passes[earlier] = SampleBuffer();
            }
        }
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (!readRow(reader, row.data())) {
                return false;
            }
            if (last) {
                place(row.data(), pass, r);
            } else {
                std::memcpy(passes[pass].append(rowBytes, rowBytes * rows), row.data(), rowBytes);
            }
        }
    }
    if (samples.size() == 0) { // a tiny image whose seventh pass is empty
        samples.resize(shape.rowBytes * shape.height);
        for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
            const png_uint_32 rows = PNG_PASS_ROWS(shape.height, pass);
            const std::size_t bytes = std::size_t{PNG_PASS_COLS(shape.width, pass)} * pixelBytes;
            for (png_uint_32 r = 0; r < rows && bytes > 0; ++r) {
                const std::size_t y = PNG_ROW_FROM_PASS_ROW(r, pass);
                for (png_uint_32 x = 0; x < PNG_PASS_COLS(shape.width, pass); ++x) {
                    std::memcpy(samples.data() + y * shape.rowBytes + PNG_COL_FROM_PASS_COL(x, pass) * pixelBytes,
                                passes[pass].data() + r * bytes + std::size_t{x} * pixelBytes, pixelBytes);
                }
            }
        }
    }
    return true;
}

// Deflate turns at most 258 bytes into 2 bits: no PNG of `fileBytes` holds
// more than 1032 times as many bytes of rows (each a filter byte and its
// samples), whatever its header says.
constexpr std::uint64_t deflateMostRatio = 1032;

// With `whole`, the rows are inflated in one go (PngInflate.h),
// and anything unusual there has the file read again by libpng alone.
DecodedImage decodePngFile(const ImageInput& input, bool whole, Delivery delivery) {
    const std::string& name = input.name();
    InputCursor cursor(input);
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (reader.png != nullptr) {
        reader.info = png_create_info_struct(reader.png);
    }
    if (reader.png == nullptr || reader.info == nullptr) {
        throw ImageError("cannot read " + name + ": out of memory");
    }
    PngShape shape;
    if (!readHeader(reader, cursor, shape)) {
        throw damagedOrTruncated("PNG", name);
    }
    const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
    if (pixels > document::maxDocumentPixels) {
        throw tooLarge("PNG", name, shape.width, shape.height);
    }
    if (pixels * shape.storedPixelBits / 8 > deflateMostRatio * input.size()) {
        throw claimBeyondBytes("PNG", name, shape.width, shape.height, input.size());
    }
    if (!startRows(reader, shape)) {
        throw damagedOrTruncated("PNG", name);
    }

    InterleavedImage image;
    image.width = shape.width;
    image.height = shape.height;
    image.depth = shape.bitDepth;
    const bool colour = (shape.colorType & PNG_COLOR_MASK_COLOR) != 0;
    image.hasAlpha = (shape.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colour) {
        image.imageMode = document::modeRgb;
        image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    } else {
        image.imageMode = document::modeGrayscale;
        image.channelTypes = {document::channelGray};
    }
    const std::size_t pixelBytes = (image.channelTypes.size() + (image.hasAlpha ? 1 : 0)) * (shape.bitDepth / 8);
    if (shape.rowBytes != std::size_t{shape.width} * pixelBytes) {
        throw ImageError("PNG " + name + " has an unexpected row layout");
    }
    if (whole && shape.stored && deliveredPixelBytes(*shape.stored) == pixelBytes) {
        if (!inflatePngRows(input, *shape.stored, image.samples)) {
            image.samples = SampleBuffer();
            return decodePngFile(input, false, delivery);
        }
    } else {
        const bool rowsRead = shape.interlace == PNG_INTERLACE_NONE
                                  ? readStraightRows(reader, shape, image.samples)
                                  : readInterlacedRows(reader, shape, pixelBytes, image.samples);
        if (!rowsRead || !readEnd(reader)) {
            throw damagedOrTruncated("PNG", name);
        }
    }
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(reader.png, reader.info, &profileName, &compression, &profile, &profileSize) != 0 &&
        profile != nullptr) {
        image.icc.assign(profile, profile + profileSize);
    }
    try {
        return finishDecoding(std::move(image), orientationAsStored, delivery);
    } catch (const ImageError& error) {
        throw ImageError("PNG " + name + ": " + error.what());
    }
}

} // namespace

DecodedImage decodePng(const ImageInput& input, Delivery delivery) {
    return decodePngFile(input, true, delivery);
}

DecodedImage decodePngRowByRow(const ImageInput& input, Delivery delivery) {
    return decodePngFile(input, false, delivery);
}

} // namespace imaging
