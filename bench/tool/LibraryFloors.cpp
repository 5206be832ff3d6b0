/*
 * Measures how long libpng, libtiff and zlib take for the bare decoding and compression work.
 * timeLibraryDecode reads an image file into one buffer that is then discarded. timeLibraryEncode
 * cuts two buffers into bands, compresses them all in concurrent tasks and waits for the last.
 * Both include their buffer allocations in the time and turn library failures into exceptions.
 */
#include "bench/tool/LibraryFloors.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "tools/common/UniqueResource.h"
#include "tools/imaging/FastPng.h"

namespace toolbench {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void decodePng(const std::filesystem::path& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, image.c_str()) == 0) {
        throw std::runtime_error("libpng cannot read " + image.string());
    }
    // The format is set before PNG_IMAGE_SIZE is used, since the size follows from it: 4 bytes a
    // pixel for RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows. The result is kept so that the image is freed
    // before a failure throws.
    const bool read = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!read) {
        throw std::runtime_error("libpng cannot decode " + image.string());
    }
}

// Tells UniqueResource how to close a TIFF handle, so the throws in decodeTiff do not leak it.
// TIFFClose returns nothing, hence the constant 0.
struct TiffTraits {
    using Handle = TIFF*;
    static constexpr TIFF* empty = nullptr;
    static int close(TIFF* tiff) noexcept {
        TIFFClose(tiff);
        return 0;
    }
};
using TiffOwner = toolcommon::UniqueResource<TiffTraits>;

void decodeTiff(const std::filesystem::path& image) {
    const TiffOwner tiff(TIFFOpen(image.c_str(), "r"));
    if (!tiff) {
        throw std::runtime_error("libtiff cannot read " + image.string());
    }
    const tmsize_t stripSize = TIFFStripSize(tiff.get());
    const std::uint32_t strips = TIFFNumberOfStrips(tiff.get());
    // Each strip gets a full-size slot; a shorter last strip leaves zeros at the end.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stripSize) * strips);
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        if (TIFFReadEncodedStrip(tiff.get(), strip, samples.data() + static_cast<std::size_t>(stripSize) * strip,
                                 stripSize) < 0) {
            throw std::runtime_error("libtiff cannot decode " + image.string());
        }
    }
}

// Raw deflate of bytes [begin, end) at level 1; its size.
std::size_t compressBand(const std::uint8_t* begin, std::size_t size) {
    z_stream stream{};
    // Negative window bits select raw deflate, without zlib's header and checksum. The output is
    // sized from deflateBound, so a single Z_FINISH call can complete the stream.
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
        // Neighbouring bands compute their common border alike, so no byte is missed or repeated:
        // 10 bytes in 3 bands give 0-3, 3-6 and 6-10.
        const std::size_t begin = bytes.size() * b / bands;
        const std::size_t end = bytes.size() * (b + 1) / bands;
        // The task holds a bare pointer into `bytes`, which must stay alive and unchanged until
        // its future is ready.
        running.push_back(std::async(std::launch::async, compressBand, bytes.data() + begin, end - begin));
    }
}

} // namespace

double timeLibraryDecode(ImageKind kind, const std::filesystem::path& image) {
    const auto start = Clock::now();
    // Every kind but rgbaPng goes to libtiff, so callers must not pass rgbJpeg.
    kind == ImageKind::rgbaPng ? decodePng(image) : decodeTiff(image);
    return since(start);
}

double timeLibraryEncode(const std::vector<std::uint8_t>& sourcePixels, const std::vector<std::uint8_t>& mask,
                         std::uint32_t rows) {
    const auto start = Clock::now();
    std::vector<std::future<std::size_t>> running;
    // Both buffers' bands are started before any is waited for, so they overlap in time.
    compressInBands(mask, rows, running);
    compressInBands(sourcePixels, rows, running);
    for (auto& band : running) {
        // A finished deflate stream is never empty, so 0 means failure. If this throws, the
        // remaining futures still wait for their tasks as they are destroyed.
        if (band.get() == 0) {
            throw std::runtime_error("zlib gave no output");
        }
    }
    return since(start);
}

} // namespace toolbench
