// JPEG through libjpeg. libjpeg reports errors by longjmp from its error
// manager; every function that sets the jump point holds only trivially
// destructible locals, and owned memory lives in its caller.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the message codes and WARNMS.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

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

// The reader set up on `cursor` and its header read; with `markers`, the
// EXIF and ICC markers kept for the caller.
bool startReader(JpegReader& reader, InputCursor& cursor, bool markers) {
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
    if (markers) {
        jpeg_save_markers(&reader.info, JPEG_APP0 + 1, 0xFFFF); // EXIF, for the orientation
        jpeg_save_markers(&reader.info, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
    }
    jpeg_read_header(&reader.info, TRUE);
    return true;
}

bool isCmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// The output as the document takes it, and the decoding started.
bool startDecoding(JpegReader& reader) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    reader.info.out_color_space = reader.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&reader.info);
    return true;
}

bool readHeader(JpegReader& reader, InputCursor& cursor, std::uint64_t fileBytes, bool& fits) {
    if (!startReader(reader, cursor, true)) {
        return false;
    }
    if (setjmp(reader.errors.jump)) {
        return false;
    }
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
    return !(fits && pixelsFit && !isCmyk(reader.info)) || startDecoding(reader);
}

// Output rows up to `end` into `samples` (the whole image's, row `first`
// at `samples` + first x rowBytes), some rows a call; rows before `first`
// are decoded into `discard`, a row's bytes.
bool readRowsInto(JpegReader& reader, std::uint8_t* samples, std::size_t rowBytes, JDIMENSION first, JDIMENSION end,
                  std::uint8_t* discard) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    constexpr JDIMENSION batch = 16;
    JSAMPROW rows[batch];
    while (reader.info.output_scanline < end) {
        const JDIMENSION at = reader.info.output_scanline;
        const JDIMENSION count = std::min(batch, end - at);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = at + i < first ? discard : samples + std::size_t{at + i} * rowBytes;
        }
        jpeg_read_scanlines(&reader.info, rows, count);
    }
    return true;
}

bool finishReader(JpegReader& reader) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    jpeg_finish_decompress(&reader.info);
    return true;
}

// The rows from the top, the samples grown in steps as they arrive, so
// that memory follows what the file holds.
bool readRows(JpegReader& reader, SampleBuffer& samples, std::size_t rowBytes) {
    const JDIMENSION height = reader.info.output_height;
    const auto step = static_cast<JDIMENSION>(std::max<std::size_t>(16, (std::size_t{1} << 20) / rowBytes));
    for (JDIMENSION first = 0; first < height;) {
        const JDIMENSION end = first + std::min(step, height - first);
        samples.growToOverwrite(std::size_t{end} * rowBytes, rowBytes * height);
        if (!readRowsInto(reader, samples.data(), rowBytes, first, end, nullptr)) {
            return false;
        }
        first = end;
    }
    return finishReader(reader);
}

// Bands of rows decoded side by side, each by a reader of its own that
// passes over the entropy-coded data of the rows above it (decoding their
// coefficients, not their pixels) and decodes from the iMCU row before its
// first row, so that each row is made from the neighbours it has when the
// image is decoded from the top: the same bytes. Most of a photo's
// decoding is its pixels' (the inverse transform, the upsampling, the
// colours): a 24-megapixel one takes about half the time in four bands.
//
// Sequential Huffman-coded files alone, complete to their end-of-image
// marker: a progressive file's reader holds every coefficient of the image
// (each band's would), and a file cut short is decoded from the top, its
// samples grown as its rows arrive. A band writes its rows only once the
// file has delivered every row above them, and the bottom band reads the
// file to its end: each band is taken or refused as the whole would be.
struct Band {
    JDIMENSION first = 0;
    JDIMENSION end = 0;
    bool last = false;
    bool decoded = false;
    bool outOfMemory = false;
};

// The most bands, and the fewest pixels a band.
constexpr unsigned mostBands = 4;
constexpr std::uint64_t bandPixels = std::uint64_t{1} << 20;

bool skipTo(JpegReader& reader, JDIMENSION row) {
    if (setjmp(reader.errors.jump)) {
        return false;
    }
    if (row > 0) jpeg_skip_scanlines(&reader.info, row);
    return reader.info.output_scanline == row;
}

// On a thread of its own: nothing is thrown out of it, a lack of memory is
// noted for the caller.
void decodeBand(const ImageInput& input, std::uint8_t* samples, std::size_t rowBytes, Band& band) noexcept {
    try {
        InputCursor cursor(input);
        JpegReader reader;
        if (!startReader(reader, cursor, false) || !startDecoding(reader)) {
            return;
        }
        const JDIMENSION rowsAnIMCURow = static_cast<JDIMENSION>(reader.info.max_v_samp_factor) * DCTSIZE;
        // From the iMCU row above the band's (whose first row band.first is), so that the band's first rows
        // are made with the rows above them, as from the top.
        const JDIMENSION from = band.first >= rowsAnIMCURow ? band.first - rowsAnIMCURow : 0;
        std::vector<std::uint8_t> discard(rowBytes);
        band.decoded = skipTo(reader, from) &&
                       readRowsInto(reader, samples, rowBytes, band.first, band.end, discard.data()) &&
                       (!band.last || finishReader(reader));
    } catch (const std::bad_alloc&) {
        band.outOfMemory = true;
    }
}

bool endsWithEndOfImage(const ImageInput& input) {
    std::uint8_t tail[2] = {};
    return input.size() >= 4 && input.readAt(input.size() - 2, tail, 2) == 2 && tail[0] == 0xFF && tail[1] == JPEG_EOI;
}

// The bands for the image, none when it is decoded from the top.
std::vector<Band> bandsFor(const ImageInput& input, jpeg_decompress_struct& info) {
    const std::uint64_t pixels = std::uint64_t{info.output_width} * info.output_height;
    const JDIMENSION rowsAnIMCURow = static_cast<JDIMENSION>(info.max_v_samp_factor) * DCTSIZE;
    const JDIMENSION iMCURows = (info.output_height + rowsAnIMCURow - 1) / rowsAnIMCURow;
    const auto count = static_cast<unsigned>(
        std::min<std::uint64_t>({mostBands, pixels / bandPixels, iMCURows / 2, std::thread::hardware_concurrency()}));
    if (count < 2 || jpeg_has_multiple_scans(&info) || info.arith_code || info.progressive_mode ||
        !endsWithEndOfImage(input)) {
        return {};
    }
    std::vector<Band> bands(count);
    for (unsigned b = 0; b < count; ++b) {
        bands[b].first = static_cast<JDIMENSION>(std::uint64_t{iMCURows} * b / count) * rowsAnIMCURow;
        bands[b].end = b + 1 < count
                           ? static_cast<JDIMENSION>(std::uint64_t{iMCURows} * (b + 1) / count) * rowsAnIMCURow
                           : info.output_height;
    }
    bands.back().last = true;
    return bands;
}

// The bands decoded into `samples`, the top one on this thread, the others
// on threads of their own (on this one when the system gives no more).
bool readBands(const ImageInput& input, std::vector<Band>& bands, SampleBuffer& samples, std::size_t rowBytes) {
    std::vector<std::thread> others;
    others.reserve(bands.size()); // before any starts: no thread is left unjoined
    std::size_t started = 1;
    try {
        for (; started < bands.size(); ++started) {
            others.emplace_back(decodeBand, std::cref(input), samples.data(), rowBytes, std::ref(bands[started]));
        }
    } catch (const std::exception&) {
        // No more threads (std::system_error, or std::bad_alloc for one's
        // state): the rest are decoded below, one after another.
    }
    decodeBand(input, samples.data(), rowBytes, bands.front());
    for (std::size_t b = started; b < bands.size(); ++b) {
        decodeBand(input, samples.data(), rowBytes, bands[b]);
    }
    for (auto& other : others) {
        other.join();
    }
    if (std::any_of(bands.begin(), bands.end(), [](const Band& band) { return band.outOfMemory; })) {
        throw std::bad_alloc();
    }
    return std::all_of(bands.begin(), bands.end(), [](const Band& band) { return band.decoded; });
}

// With `inBands`, a large sequential file is decoded in bands side by side.
DecodedImage decodeJpegFile(const ImageInput& input, Delivery delivery, bool inBands) {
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
    if (isCmyk(reader.info)) {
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
    std::vector<Band> bands = inBands ? bandsFor(input, reader.info) : std::vector<Band>();
    bool read = false;
    if (bands.empty()) {
        read = readRows(reader, image.samples, rowBytes);
    } else {
        // Each band writes every byte of its rows before any is read.
        image.samples.resizeToOverwrite(rowBytes * image.height);
        read = readBands(input, bands, image.samples, rowBytes);
    }
    if (!read) {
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

} // namespace

DecodedImage decodeJpeg(const ImageInput& input, Delivery delivery) {
    return decodeJpegFile(input, delivery, true);
}

DecodedImage decodeJpegFromTheTop(const ImageInput& input, Delivery delivery) {
    return decodeJpegFile(input, delivery, false);
}

} // namespace imaging
