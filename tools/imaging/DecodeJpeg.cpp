// JPEG through libjpeg. libjpeg reports errors by longjmp from its error
// manager; every function that sets the jump point holds only trivially
// destructible locals, and owned memory lives in its caller.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ExifOrientation.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/Interleaved.h"
#include "tools/imaging/Orientation.h"

namespace imaging {
namespace {

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (level -1) mean corrupt or missing data that libjpeg papered
// over; they are kept and turned into a failure afterwards.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    bool created = false;
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    std::uint16_t orientation = orientationAsStored;

    ~JpegReader() {
        std::free(profile);
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

bool readHeader(JpegReader& reader, std::FILE* file) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    reader.info.err = jpeg_std_error(&reader.errors.manager);
    reader.errors.manager.error_exit = onJpegError;
    reader.errors.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    jpeg_stdio_src(&reader.info, file);
    jpeg_save_markers(&reader.info, JPEG_APP0 + 1, 0xFFFF); // EXIF, for the orientation
    jpeg_save_markers(&reader.info, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
    jpeg_read_header(&reader.info, TRUE);
    if (jpeg_read_icc_profile(&reader.info, &reader.profile, &reader.profileSize) == FALSE) {
        reader.profile = nullptr;
        reader.profileSize = 0;
    }
    // Here, while the saved markers live: finishing the decompression frees them.
    for (jpeg_saved_marker_ptr marker = reader.info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            if (const std::uint16_t found = exifOrientation({marker->data, marker->data_length})) {
                reader.orientation = found;
                break;
            }
        }
    }
    if (reader.info.jpeg_color_space != JCS_CMYK && reader.info.jpeg_color_space != JCS_YCCK) {
        reader.info.out_color_space = reader.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&reader.info);
    }
    return true;
}

bool readRows(JpegReader& reader, std::uint8_t* samples, std::size_t rowBytes) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    while (reader.info.output_scanline < reader.info.output_height) {
        JSAMPROW row = samples + std::size_t{reader.info.output_scanline} * rowBytes;
        jpeg_read_scanlines(&reader.info, &row, 1);
    }
    jpeg_finish_decompress(&reader.info);
    return true;
}

} // namespace

DecodedImage decodeJpeg(const std::filesystem::path& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) {
        throw ImageError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    JpegReader reader;
    if (!readHeader(reader, file.get())) {
        throw damagedOrTruncated("JPEG", path);
    }
    if (reader.info.jpeg_color_space == JCS_CMYK || reader.info.jpeg_color_space == JCS_YCCK) {
        // Writers disagree on whether CMYK JPEG samples are inverted, so they
        // cannot be read exactly; a CMYK TIFF can.
        throw ImageError("CMYK JPEG is not supported, save the image as a CMYK TIFF: " + path.string());
    }
    InterleavedImage image;
    image.width = reader.info.output_width;
    image.height = reader.info.output_height;
    image.depth = 8;
    if (reader.info.output_components == 1) {
        image.imageMode = document::modeGrayscale;
        image.channelTypes = {document::channelGray};
    } else {
        image.imageMode = document::modeRgb;
        image.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    }
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0 || pixels > document::maxDocumentPixels) {
        throw ImageError("JPEG " + path.string() + " of " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " pixels is too large");
    }
    const std::size_t rowBytes = std::size_t{image.width} * static_cast<std::size_t>(reader.info.output_components);
    image.samples.resize(rowBytes * image.height);
    if (!readRows(reader, image.samples.data(), rowBytes)) {
        throw damagedOrTruncated("JPEG", path);
    }
    if (reader.errors.manager.num_warnings > 0) {
        throw damagedOrTruncated("JPEG", path); // libjpeg papered over missing or corrupt data
    }
    if (reader.profile != nullptr) {
        image.icc.assign(reader.profile, reader.profile + reader.profileSize);
    }
    try {
        DecodedImage decoded{toDocument(std::move(image)), reader.orientation};
        applyOrientation(decoded.document, reader.orientation);
        return decoded;
    } catch (const ImageError& error) {
        throw ImageError("JPEG " + path.string() + ": " + error.what());
    }
}

} // namespace imaging
