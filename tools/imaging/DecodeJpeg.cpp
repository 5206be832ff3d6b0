// JPEG through libjpeg. libjpeg reports errors by longjmp from its error
// manager; every function that sets the jump point holds only trivially
// destructible locals, and owned memory lives in its caller.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the message codes and WARNMS.
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ExifOrientation.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"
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

// Warnings (level -1) mean corrupt or missing data that libjpeg would paper
// over, and go on decoding rows of nothing to the size the header claims:
// the decoding stops at the first one.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0) {
        ++info->err->num_warnings;
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }
}

// libjpeg reads from the input through this buffer. At the end of the input
// it is handed an end-of-image marker, after a warning, as libjpeg's own
// file source does; the warning ends the decoding.
struct InputSource {
    jpeg_source_mgr manager{};
    InputCursor* cursor = nullptr;
    JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<InputSource*>(info->src);
    const std::uint8_t* bytes = nullptr;
    std::size_t got = 0;
    try {
        got = source->cursor->next(bytes, std::size_t{64} << 10);
    } catch (const ImageError&) {
        got = 0; // as at the end of the file
    }
    if (got == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        bytes = source->endOfImage;
        got = sizeof source->endOfImage;
    }
    source->manager.next_input_byte = bytes;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = *info->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void termSource(j_decompress_ptr) {}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    bool created = false;
    InputSource source;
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

// Every 8 x 8 block of every component costs its entropy-coded scans at
// least one bit (a Huffman code is never shorter), so a file of `fileBytes`
// holds at most 8 blocks a byte, whatever its frame header says. A
// progressive file's decoder keeps every block's coefficients until the
// last scan, so this bound comes before they are made. (Arithmetic coding
// can spend less than a bit on a block; such files are rare, and one that
// needs more than the bound is refused with the rest.)
bool blocksFit(const jpeg_decompress_struct& info, std::uint64_t fileBytes) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        blocks += std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
    }
    return blocks <= 8 * fileBytes;
}

bool readHeader(JpegReader& reader, InputCursor& cursor, std::uint64_t fileBytes, bool& fits) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    reader.info.err = jpeg_std_error(&reader.errors.manager);
    reader.errors.manager.error_exit = onJpegError;
    reader.errors.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    reader.source.cursor = &cursor;
    reader.source.manager.init_source = initSource;
    reader.source.manager.fill_input_buffer = fillInput;
    reader.source.manager.skip_input_data = skipInput;
    reader.source.manager.resync_to_restart = jpeg_resync_to_restart;
    reader.source.manager.term_source = termSource;
    reader.info.src = &reader.source.manager;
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
    fits = blocksFit(reader.info, fileBytes);
    const bool pixelsFit =
        std::uint64_t{reader.info.image_width} * reader.info.image_height <= document::maxDocumentPixels;
    if (fits && pixelsFit && reader.info.jpeg_color_space != JCS_CMYK && reader.info.jpeg_color_space != JCS_YCCK) {
        reader.info.out_color_space = reader.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&reader.info);
    }
    return true;
}

// The rows, each added as it arrives.
bool readRows(JpegReader& reader, SampleBuffer& samples, std::size_t rowBytes) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    const std::size_t whole = rowBytes * reader.info.output_height;
    while (reader.info.output_scanline < reader.info.output_height) {
        if (samples.size() < std::size_t{reader.info.output_scanline + 1} * rowBytes) {
            samples.append(rowBytes, whole);
        }
        JSAMPROW row = samples.data() + std::size_t{reader.info.output_scanline} * rowBytes;
        jpeg_read_scanlines(&reader.info, &row, 1);
    }
    jpeg_finish_decompress(&reader.info);
    return true;
}

} // namespace

DecodedImage decodeJpeg(const ImageInput& input, Delivery delivery) {
    const std::string& name = input.name();
    InputCursor cursor(input);
    JpegReader reader;
    bool fits = true;
    if (!readHeader(reader, cursor, input.size(), fits)) {
        throw damagedOrTruncated("JPEG", name);
    }
    const std::uint64_t width = reader.info.image_width;
    const std::uint64_t height = reader.info.image_height;
    if (width * height > document::maxDocumentPixels) {
        throw tooLarge("JPEG", name, width, height);
    }
    if (!fits) {
        throw claimBeyondBytes("JPEG", name, width, height, input.size());
    }
    if (reader.info.jpeg_color_space == JCS_CMYK || reader.info.jpeg_color_space == JCS_YCCK) {
        // Writers disagree on whether CMYK JPEG samples are inverted, so they
        // cannot be read exactly; a CMYK TIFF can.
        throw ImageError("CMYK JPEG is not supported, save the image as a CMYK TIFF: " + name);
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
    const std::size_t rowBytes = std::size_t{image.width} * static_cast<std::size_t>(reader.info.output_components);
    if (!readRows(reader, image.samples, rowBytes)) {
        throw damagedOrTruncated("JPEG", name);
    }
    if (reader.profile != nullptr) {
        image.icc.assign(reader.profile, reader.profile + reader.profileSize);
    }
    try {
        return finishDecoding(std::move(image), reader.orientation, delivery);
    } catch (const ImageError& error) {
        throw ImageError("JPEG " + name + ": " + error.what());
    }
}

} // namespace imaging
