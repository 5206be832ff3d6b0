// PNG through libpng. libpng reports errors by longjmp; every function that
// sets the jump point below holds only trivially destructible locals, and all
// owned memory lives in its caller, so no destructor is ever skipped.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/Interleaved.h"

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
    png_size_t rowBytes = 0;
};

// Reads the header and sets the transforms: palette to RGB, small grays to
// 8 bits, tRNS to alpha, 16-bit samples to this machine's byte order.
bool readHeader(PngReader& reader, std::FILE* file, PngShape& shape) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_init_io(reader.png, file);
    png_read_info(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    const int bitDepth = png_get_bit_depth(reader.png, reader.info);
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
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    shape.width = png_get_image_width(reader.png, reader.info);
    shape.height = png_get_image_height(reader.png, reader.info);
    shape.colorType = png_get_color_type(reader.png, reader.info);
    shape.bitDepth = png_get_bit_depth(reader.png, reader.info);
    shape.rowBytes = png_get_rowbytes(reader.png, reader.info);
    return true;
}

bool readRows(PngReader& reader, png_bytepp rows) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_read_image(reader.png, rows);
    png_read_end(reader.png, nullptr);
    return true;
}

} // namespace

DecodedImage decodePng(const std::filesystem::path& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) {
        throw ImageError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (reader.png != nullptr) {
        reader.info = png_create_info_struct(reader.png);
    }
    if (reader.png == nullptr || reader.info == nullptr) {
        throw ImageError("cannot read " + path.string() + ": out of memory");
    }
    PngShape shape;
    if (!readHeader(reader, file.get(), shape)) {
        throw damagedOrTruncated("PNG", path);
    }
    const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
    if (pixels == 0 || pixels > document::maxDocumentPixels) {
        throw ImageError("PNG " + path.string() + " of " + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height) + " pixels is too large");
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
    const std::size_t expectedRow =
        std::size_t{shape.width} * (image.channelTypes.size() + (image.hasAlpha ? 1 : 0)) * (shape.bitDepth / 8);
    if (shape.rowBytes != expectedRow) {
        throw ImageError("PNG " + path.string() + " has an unexpected row layout");
    }
    image.samples.resize(shape.rowBytes * shape.height);
    std::vector<png_bytep> rows(shape.height);
    for (png_uint_32 y = 0; y < shape.height; ++y) {
        rows[y] = image.samples.data() + std::size_t{y} * shape.rowBytes;
    }
    if (!readRows(reader, rows.data())) {
        throw damagedOrTruncated("PNG", path);
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(reader.png, reader.info, &name, &compression, &profile, &profileSize) != 0 && profile != nullptr) {
        image.icc.assign(profile, profile + profileSize);
    }
    try {
        return DecodedImage{toDocument(std::move(image))};
    } catch (const ImageError& error) {
        throw ImageError("PNG " + path.string() + ": " + error.what());
    }
}

} // namespace imaging
