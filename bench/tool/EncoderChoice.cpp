// qbv-bench-png-encoders [SIDE]: the measurement behind the pictures'
// encoder. Compresses the tool benchmark's photo-like RGBA image and a
// mask-like gray image of SIDE x SIDE pixels (default 4096) with each
// candidate and prints its time and the file's size:
//   libpng with its default settings (what the pictures used before),
//   libpng at zlib level 1 with the Up filter alone,
//   zlib alone at level 1 over Up-filtered rows (the bound of any encoder
//   that compresses through zlib),
//   libdeflate alone at levels 1, 2, 4 and 6 over rows of each filter,
//   the pictures' encoder (FastPng.h): Up filter and zlib level 1 in up to
//   four bands compressed side by side.
// Every run is from memory into memory; one run each, so run it twice on a
// busy machine.
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/tool/BenchImages.h"
#include "tools/imaging/FastPng.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Rows with one filter byte each: 0 none, 1 Sub, 2 Up, 4 Paeth.
Bytes filtered(const Bytes& pixels, std::uint32_t side, std::size_t bpp, int filter) {
    const std::size_t rowBytes = side * bpp;
    Bytes rows((rowBytes + 1) * side);
    for (std::uint32_t y = 0; y < side; ++y) {
        const std::uint8_t* row = pixels.data() + rowBytes * y;
        const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        std::uint8_t* out = rows.data() + (rowBytes + 1) * y;
        *out++ = static_cast<std::uint8_t>(filter);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = above != nullptr && i >= bpp ? above[i - bpp] : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[i] = static_cast<std::uint8_t>(row[i] - predicted);
        }
    }
    return rows;
}

std::size_t libpngWrite(const Bytes& pixels, std::uint32_t side, std::size_t bpp, bool fast) {
    struct Sink {
        std::size_t bytes = 0;
    } sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(
        png, &sink, [](png_structp p, png_bytep, png_size_t n) { static_cast<Sink*>(png_get_io_ptr(p))->bytes += n; },
        nullptr);
    png_set_IHDR(png, info, side, side, 8, bpp == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_UP);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < side; ++y) {
        png_write_row(png, pixels.data() + std::size_t{y} * side * bpp);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

std::size_t zlibCompress(const Bytes& rows) {
    z_stream stream{};
    deflateInit(&stream, 1);
    Bytes out(deflateBound(&stream, rows.size()));
    stream.next_in = const_cast<Bytef*>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

std::size_t libdeflateCompress(const Bytes& rows, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return size;
}

void measure(const char* name, const std::function<std::size_t()>& run) {
    const auto start = Clock::now();
    const std::size_t size = run();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("  %-44s %9.1f ms %8.2f MB\n", name, ms, static_cast<double>(size) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t side = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 4096;
    for (const std::size_t bpp : {std::size_t{4}, std::size_t{1}}) {
        Bytes pixels = toolbench::photoLikeSamples(side, static_cast<std::uint32_t>(bpp), bpp == 4);
        if (bpp == 1) {
            for (auto& byte : pixels) byte = byte > 150 ? 255 : byte < 90 ? 0 : byte; // a mask: mostly flat
        }
        std::printf("%s, %u x %u, %.1f MB of pixels\n", bpp == 4 ? "RGBA photo-like" : "gray mask-like", side, side,
                    static_cast<double>(pixels.size()) / 1e6);
        measure("libpng, default settings", [&] { return libpngWrite(pixels, side, bpp, false); });
        measure("libpng, zlib level 1, Up filter", [&] { return libpngWrite(pixels, side, bpp, true); });
        measure("Up filter + zlib level 1", [&] { return zlibCompress(filtered(pixels, side, bpp, 2)); });
        measure("the pictures' encoder (bands side by side)", [&] {
            return imaging::encodeFastPng(
                       side, side, bpp == 4 ? imaging::FastPngColour::rgba : imaging::FastPngColour::gray, pixels)
                .size();
        });
        for (const int filter : {0, 1, 2, 4}) {
            const char* filterName = filter == 0 ? "no" : filter == 1 ? "Sub" : filter == 2 ? "Up" : "Paeth";
            for (const int level : {1, 2, 4, 6}) {
                const std::string name =
                    std::string(filterName) + " filter + libdeflate level " + std::to_string(level);
                measure(name.c_str(), [&] { return libdeflateCompress(filtered(pixels, side, bpp, filter), level); });
            }
        }
    }
    return 0;
}
