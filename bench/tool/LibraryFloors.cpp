#include "bench/tool/LibraryFloors.h"

#include <libdeflate.h>
#include <png.h>
#include <tiffio.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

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
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    const bool read = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!read) {
        throw std::runtime_error("libpng cannot decode " + image.string());
    }
}

void decodeTiff(const std::filesystem::path& image) {
    struct Closer {
        void operator()(TIFF* tiff) const { TIFFClose(tiff); }
    };
    const std::unique_ptr<TIFF, Closer> tiff(TIFFOpen(image.c_str(), "r"));
    if (!tiff) {
        throw std::runtime_error("libtiff cannot read " + image.string());
    }
    const tmsize_t stripSize = TIFFStripSize(tiff.get());
    const std::uint32_t strips = TIFFNumberOfStrips(tiff.get());
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stripSize) * strips);
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        if (TIFFReadEncodedStrip(tiff.get(), strip, samples.data() + static_cast<std::size_t>(stripSize) * strip,
                                 stripSize) < 0) {
            throw std::runtime_error("libtiff cannot decode " + image.string());
        }
    }
}

std::size_t compress(const std::vector<std::uint8_t>& bytes) {
    struct Free {
        void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
    };
    const std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(1));
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()));
    return libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), out.data(), out.size());
}

} // namespace

double timeLibraryDecode(ImageKind kind, const std::filesystem::path& image) {
    const auto start = Clock::now();
    kind == ImageKind::rgbaPng ? decodePng(image) : decodeTiff(image);
    return since(start);
}

double timeLibraryEncode(const std::vector<std::uint8_t>& sourcePixels, const std::vector<std::uint8_t>& mask) {
    const auto start = Clock::now();
    std::future<std::size_t> maskBytes = std::async(std::launch::async, compress, std::cref(mask));
    const std::size_t sourceBytes = compress(sourcePixels);
    if (sourceBytes == 0 || maskBytes.get() == 0) {
        throw std::runtime_error("libdeflate gave no output");
    }
    return since(start);
}

} // namespace toolbench
