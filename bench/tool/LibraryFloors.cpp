/*
 * Measures how long the image libraries alone take to decode a file, to decode it and write the
 * result out, and to compress two pixel buffers in parallel bands. The three timing functions at
 * the end read the clock around the helpers above them and return elapsed seconds. Helpers report
 * trouble by throwing std::runtime_error, except that an error inside the JPEG library ends the
 * process through its standard error handler.
 */
#include "bench/tool/LibraryFloors.h"

#include <fcntl.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "tools/common/UniqueDescriptor.h"
#include "tools/common/UniqueFile.h"
#include "tools/common/UniqueResource.h"
#include "tools/common/WriteAll.h"
#include "tools/imaging/FastPng.h"

namespace toolbench {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::uint8_t> decodePng(const std::filesystem::path& image) {
    // The simplified interface needs a zeroed structure with its version set before the read
    // begins.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, image.c_str()) == 0) {
        throw std::runtime_error("libpng cannot read " + image.string());
    }
    // Set between the two read calls: the format tells libpng to convert whatever the file holds
    // to 8-bit RGBA, and PNG_IMAGE_SIZE depends on it. An image of 1000 x 500 needs 2,000,000
    // bytes.
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without gaps, top row first.
    const bool read = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!read) {
        throw std::runtime_error("libpng cannot decode " + image.string());
    }
    return pixels;
}

struct TiffTraits {
    using Handle = TIFF*;
    static constexpr TIFF* empty = nullptr;
    // TIFFClose returns nothing, so this wrapper supplies the result, a constant 0.
    static int close(TIFF* tiff) noexcept {
        TIFFClose(tiff);
        return 0;
    }
};
using TiffOwner = toolcommon::UniqueResource<TiffTraits>;

std::vector<std::uint8_t> decodeTiff(const std::filesystem::path& image) {
    const TiffOwner tiff(TIFFOpen(image.c_str(), "r"));
    if (!tiff) {
        throw std::runtime_error("libtiff cannot read " + image.string());
    }
    const tmsize_t stripSize = TIFFStripSize(tiff.get());
    const std::uint32_t strips = TIFFNumberOfStrips(tiff.get());
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stripSize) * strips);
    // Each strip goes to its index times the size of a full strip. With interleaved samples only
    // the last strip can be shorter, so the rows follow one another without gaps.
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        if (TIFFReadEncodedStrip(tiff.get(), strip, samples.data() + static_cast<std::size_t>(stripSize) * strip,
                                 stripSize) < 0) {
            throw std::runtime_error("libtiff cannot decode " + image.string());
        }
    }
    return samples;
}

// libjpeg-turbo's defaults (the accurate integer transform, fancy
// upsampling) straight to RGBA. The benchmark's own images: an error exits.
std::vector<std::uint8_t> decodeJpeg(const std::filesystem::path& image) {
    const toolcommon::UniqueFile file(std::fopen(image.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("cannot open " + image.string() + ": " + std::strerror(errno));
    }
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_decompress, which may already report
    // through it.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    jpeg_stdio_src(&jpeg, file.get());
    jpeg_read_header(&jpeg, TRUE);
    // jpeg_read_header sets the default output colour space, so this must come after it, and
    // before jpeg_start_decompress, which fixes the output format and fills in output_width and
    // output_height.
    jpeg.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&jpeg);
    const std::size_t rowBytes = std::size_t{jpeg.output_width} * 4;
    std::vector<std::uint8_t> pixels(rowBytes * jpeg.output_height);
    // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out anew
    // for each call.
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * jpeg.output_scanline;
        jpeg_read_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return pixels;
}

std::vector<std::uint8_t> decodeWith(ImageKind kind, const std::filesystem::path& image) {
    switch (kind) {
    case ImageKind::rgbaPng: return decodePng(image);
    case ImageKind::rgbJpeg: return decodeJpeg(image);
    // Leaves the switch for the return below it, so that every path returns a buffer.
    case ImageKind::cmykTiff: break;
    }
    return decodeTiff(image);
}

void writeBytes(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& output) {
    const toolcommon::UniqueDescriptor out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) {
        throw std::runtime_error("cannot create " + output.string() + ": " + std::strerror(errno));
    }
    if (toolcommon::writeAll(out.get(), bytes.data(), bytes.size()) != 0) {
        throw std::runtime_error("cannot write " + output.string() + ": " + std::strerror(errno));
    }
}

// Raw deflate of bytes [begin, end) at level 1; its size.
std::size_t compressBand(const std::uint8_t* begin, std::size_t size) {
    z_stream stream{};
    // Negative window bits ask for raw deflate, without zlib's header and checksum. The output is
    // sized from deflateBound so that a single call with Z_FINISH can complete the stream.
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, size) + 16);
    stream.next_in = const_cast<Bytef*>(begin);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    return produced;
}

// In the tool's encoder's bands.
void compressInBands(const std::vector<std::uint8_t>& bytes, std::uint32_t rows,
                     std::vector<std::future<std::size_t>>& running) {
    const std::size_t bands = imaging::fastPngBandCount(bytes.size(), rows);
    for (std::size_t b = 0; b < bands; ++b) {
        // Multiplying before dividing makes each band end where the next begins: 10 bytes in 4
        // bands are cut at 0, 2, 5, 7 and 10. A cut may fall inside a row.
        const std::size_t begin = bytes.size() * b / bands;
        const std::size_t end = bytes.size() * (b + 1) / bands;
        // launch::async starts the band now instead of when its result is asked for. The task
        // holds a bare pointer, so `bytes` must outlive the futures.
        running.push_back(std::async(std::launch::async, compressBand, bytes.data() + begin, end - begin));
    }
}

} // namespace

double timeLibraryDecode(ImageKind kind, const std::filesystem::path& image) {
    const auto start = Clock::now();
    // The decoded buffer is a temporary, freed before the clock is read, so its release is part of
    // the time.
    decodeWith(kind, image);
    return since(start);
}

double timeDecodeAndWrite(ImageKind kind, const std::filesystem::path& image, const std::filesystem::path& output) {
    const auto start = Clock::now();
    // The decode finishes before the output file is opened, so an unreadable image leaves `output`
    // untouched.
    writeBytes(decodeWith(kind, image), output);
    const double seconds = since(start);
    std::error_code ignored;
    // Runs after the time is taken, and the error_code overload keeps a failed removal from
    // throwing away the measurement.
    std::filesystem::remove(output, ignored);
    return seconds;
}

double timeLibraryEncode(const std::vector<std::uint8_t>& sourcePixels, const std::vector<std::uint8_t>& mask,
                         std::uint32_t rows) {
    const auto start = Clock::now();
    std::vector<std::future<std::size_t>> running;
    // Both buffers' bands are started before any is waited for, so the two images compress at the
    // same time.
    compressInBands(mask, rows, running);
    compressInBands(sourcePixels, rows, running);
    for (auto& band : running) {
        // Even empty input deflates to a few bytes, so 0 means failure. If this throws, destroying
        // the remaining futures waits for their bands, which therefore never outlive the caller's
        // buffers.
        if (band.get() == 0) {
            throw std::runtime_error("zlib gave no output");
        }
    }
    return since(start);
}

} // namespace toolbench
