#include "tests/tools/ImageFixtures.h"

#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tooltest {
namespace {

struct JpegWriteErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void onJpegWriteError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegWriteErrors*>(info->err)->jump, 1);
}

struct JpegWriter {
    jpeg_compress_struct info{};
    JpegWriteErrors errors;
    bool created = false;
    ~JpegWriter() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
    }
};

bool compress(JpegWriter& writer, std::FILE* file, std::uint32_t width, std::uint32_t height, int components,
              const std::uint8_t* samples, const std::vector<std::uint8_t>& app1) {
    if (setjmp(writer.errors.jump)) {
        return false;
    }
    writer.info.err = jpeg_std_error(&writer.errors.manager);
    writer.errors.manager.error_exit = onJpegWriteError;
    jpeg_create_compress(&writer.info);
    writer.created = true;
    jpeg_stdio_dest(&writer.info, file);
    writer.info.image_width = width;
    writer.info.image_height = height;
    writer.info.input_components = components;
    writer.info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&writer.info);
    jpeg_set_quality(&writer.info, 100, TRUE);
    jpeg_start_compress(&writer.info, TRUE);
    if (!app1.empty()) {
        jpeg_write_marker(&writer.info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    }
    while (writer.info.next_scanline < height) {
        JSAMPROW row = const_cast<std::uint8_t*>(samples) +
                       std::size_t{writer.info.next_scanline} * width * static_cast<std::size_t>(components);
        jpeg_write_scanlines(&writer.info, &row, 1);
    }
    jpeg_finish_compress(&writer.info);
    return true;
}

} // namespace

std::vector<std::uint8_t> readPng(const std::filesystem::path& path, std::uint32_t format, std::size_t bytesPerPixel,
                                  std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
    }
    image.format = format;
    width = image.width;
    height = image.height;
    std::vector<std::uint8_t> pixels(std::size_t{image.width} * image.height * bytesPerPixel);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
    }
    return pixels;
}

std::vector<std::uint8_t> patternSamples(std::uint32_t width, std::uint32_t height, std::uint32_t samplesPerPixel,
                                         std::uint32_t seed) {
    std::vector<std::uint8_t> samples(std::size_t{width} * height * samplesPerPixel);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t s = 0; s < samplesPerPixel; ++s) {
                samples[(std::size_t{y} * width + x) * samplesPerPixel + s] =
                    static_cast<std::uint8_t>((x * 37 + y * 101 + s * 53 + seed * 17 + (x * y) % 7) & 0xFF);
            }
        }
    }
    return samples;
}

std::vector<std::uint8_t> patternSamples16(std::uint32_t width, std::uint32_t height, std::uint32_t samplesPerPixel) {
    const std::vector<std::uint8_t> low = patternSamples(width, height, samplesPerPixel, 1);
    const std::vector<std::uint8_t> high = patternSamples(width, height, samplesPerPixel, 2);
    std::vector<std::uint8_t> samples(low.size() * 2);
    for (std::size_t i = 0; i < low.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(high[i] << 8 | low[i]);
        std::memcpy(samples.data() + 2 * i, &value, 2);
    }
    return samples;
}

imaging::TiffPixels tiffOf(std::uint32_t width, std::uint32_t height, std::uint16_t photometric,
                           std::uint16_t samplesPerPixel, std::vector<std::uint8_t> samples) {
    imaging::TiffPixels tiff;
    tiff.width = width;
    tiff.height = height;
    tiff.photometric = photometric;
    tiff.samplesPerPixel = samplesPerPixel;
    tiff.samples = std::move(samples);
    return tiff;
}

void writeJpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, int components,
               const std::vector<std::uint8_t>& samples, const std::vector<std::uint8_t>& app1) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path.string());
    }
    JpegWriter writer;
    if (!compress(writer, file.get(), width, height, components, samples.data(), app1)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> exifWithOrientation(std::uint16_t orientation, bool bigEndian) {
    std::vector<std::uint8_t> bytes{'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](std::uint32_t value) {
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        bytes.insert(bytes.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                            : std::initializer_list<std::uint8_t>{low, high});
    };
    auto put32 = [&](std::uint32_t value) {
        bigEndian ? (put16(value >> 16), put16(value & 0xFFFF)) : (put16(value & 0xFFFF), put16(value >> 16));
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);      // the first directory right after the header
    put16(2);      // two entries
    put16(0x010F); // Make, ASCII, 4 bytes in the value field
    put16(2);
    put32(4);
    bytes.insert(bytes.end(), {'Q', 'b', 'v', 0});
    put16(0x0112); // Orientation, SHORT, one value
    put16(3);
    put32(1);
    put16(orientation);
    put16(0);
    put32(0); // no next directory
    return bytes;
}

std::vector<std::uint8_t> readPngAsRgba(const std::filesystem::path& path, std::uint32_t& width,
                                        std::uint32_t& height) {
    return readPng(path, PNG_FORMAT_RGBA, 4, width, height);
}

std::vector<std::uint8_t> readPngAsGray(const std::filesystem::path& path, std::uint32_t& width,
                                        std::uint32_t& height) {
    return readPng(path, PNG_FORMAT_GRAY, 1, width, height);
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    // In one read of the file's size: the captures compared are up to hundreds of megabytes.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> cmykProfileBytes() {
    const std::vector<std::uint8_t> bytes = readBytes(QBV_CMYK_PROFILE);
    if (bytes.empty()) {
        throw std::runtime_error(std::string("cannot read ") + QBV_CMYK_PROFILE);
    }
    return bytes;
}

} // namespace tooltest
