/*
 * Builds synthetic JPEG, PNG, TIFF and Exif data for tests, and decodes PNG files back into raw
 * samples for comparison. JPEG goes through libjpeg in compress(), which works on an open file, so
 * the byte-returning variant writes to a temporary folder and reads the result back. PNG and TIFF
 * are assembled byte by byte in memory, which lets a caller choose interlacing, extra chunks or
 * odd tags directly. The pattern functions supply repeatable samples, and storedPngRows() turns
 * such samples into the filtered rows that pngBytes() compresses. Failures detected here are
 * thrown as std::runtime_error.
 */
#include "tests/tools/ImageFixtures.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/TempDirectory.h"
#include "tools/common/UniqueFile.h"
#include "tools/common/WholeFile.h"

namespace tooltest {
namespace {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and
// onJpegWriteError() casts that pointer to the whole struct to reach the jump buffer.
struct JpegWriteErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// libjpeg requires error_exit not to return, and its default ends the process. Jumping back into
// compress() turns the error into a false result instead.
[[noreturn]] void onJpegWriteError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegWriteErrors*>(info->err)->jump, 1);
}

// Lives in the caller's frame, outside compress(), so a longjmp neither skips its destructor nor
// leaves its fields indeterminate. The created flag keeps the destructor from passing libjpeg a
// struct that jpeg_create_compress() never finished setting up.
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

// Expects 8-bit interleaved samples, width * height * components of them; the length is not
// checked. Locals here must stay trivially destructible, because an error jumps past their scope
// without running destructors.
bool compress(JpegWriter& writer, std::FILE* file, std::uint32_t width, std::uint32_t height, int components,
              const std::uint8_t* samples, const std::vector<std::uint8_t>& app1, bool progressive, bool ycck = false) {
    // Has to come before the first libjpeg call that can fail, as the error handler jumps here.
    // Control then arrives a second time with a nonzero value and the function returns false.
    if (setjmp(writer.errors.jump)) {
        return false;
    }
    // The error manager is installed before jpeg_create_compress(), which may already report an
    // error through it.
    writer.info.err = jpeg_std_error(&writer.errors.manager);
    writer.errors.manager.error_exit = onJpegWriteError;
    jpeg_create_compress(&writer.info);
    writer.created = true;
    jpeg_stdio_dest(&writer.info, file);
    writer.info.image_width = width;
    writer.info.image_height = height;
    writer.info.input_components = components;
    writer.info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that is set first, and resets the other parameters, so each
    // adjustment below has to follow it. For four components it picks plain CMYK, which the YCCK
    // call then overrides.
    jpeg_set_defaults(&writer.info);
    if (ycck) {
        jpeg_set_colorspace(&writer.info, JCS_YCCK);
    }
    // Quality 100 brings the quantiser steps down to 1, but RGB input still gets the default
    // chroma subsampling, so decoded samples are close to the input rather than equal.
    jpeg_set_quality(&writer.info, 100, TRUE);
    if (progressive) {
        jpeg_simple_progression(&writer.info);
    }
    jpeg_start_compress(&writer.info, TRUE);
    // Extra markers are accepted only between jpeg_start_compress() and the first scanline.
    // libjpeg adds the marker code and length itself, so app1 holds just the payload.
    if (!app1.empty()) {
        jpeg_write_marker(&writer.info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    }
    // libjpeg advances next_scanline after each row, which ends the loop. The const_cast is needed
    // because JSAMPROW is not const; the rows are only read.
    while (writer.info.next_scanline < height) {
        JSAMPROW row = const_cast<std::uint8_t*>(samples) +
                       std::size_t{writer.info.next_scanline} * width * static_cast<std::size_t>(components);
        jpeg_write_scanlines(&writer.info, &row, 1);
    }
    jpeg_finish_compress(&writer.info);
    return true;
}

} // namespace

// bytesPerPixel must match format, since it alone sizes the buffer libpng fills. width and height
// are set once the header is read, so they may change even when decoding then throws.
std::vector<std::uint8_t> readPng(const std::filesystem::path& path, std::uint32_t format, std::size_t bytesPerPixel,
                                  std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
    }
    // Set between the two calls: beginning the read fills in the file's own format, and finishing
    // it converts to whatever is requested here.
    image.format = format;
    width = image.width;
    height = image.height;
    std::vector<std::uint8_t> pixels(std::size_t{image.width} * image.height * bytesPerPixel);
    // A row stride of 0 means tightly packed rows. With no background given, alpha that the format
    // drops is composited onto the buffer, which starts zeroed, so transparent areas come out
    // black.
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
    }
    return pixels;
}

// The same arguments give the same bytes, so a test can recompute what it expects. For x=1, y=2,
// s=1, seed=1 the sum is 37 + 202 + 53 + 17 + 2 = 311, stored as 55.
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

// Joins two 8-bit patterns into 16-bit samples in the machine's own byte order. The first sample
// has low byte 17 and high byte 34, giving 0x2211.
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

// Fields not set here keep the defaults of TiffPixels, and the sample count is not checked against
// the dimensions.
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
               const std::vector<std::uint8_t>& samples, const std::vector<std::uint8_t>& app1, bool progressive) {
    const toolcommon::UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path.string());
    }
    // Declared after the file so that it is destroyed first, while the stream libjpeg writes to is
    // still open.
    JpegWriter writer;
    if (!compress(writer, file.get(), width, height, components, samples.data(), app1, progressive)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Takes four samples per pixel. With ycck, libjpeg converts the first three to luma and chroma and
// passes K through; otherwise all four are stored as CMYK.
std::vector<std::uint8_t> cmykJpegBytes(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint8_t>& samples, bool ycck) {
    const TempDirectory folder;
    const auto path = folder.path() / "cmyk.jpg";
    {
        const toolcommon::UniqueFile file(std::fopen(path.c_str(), "wb"));
        JpegWriter writer;
        // A null file short-circuits before compress(), and the writer's destructor then does
        // nothing because created is still false.
        if (!file || !compress(writer, file.get(), width, height, 4, samples.data(), {}, false, ycck)) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    // The inner block has already destroyed the writer and the file handle, while the folder lives
    // on until this read is done.
    return readBytes(path);
}

// Produces an APP1 payload ready for writeJpeg(). The orientation is not range-checked, so invalid
// values can be written too.
std::vector<std::uint8_t> exifWithOrientation(std::uint16_t orientation, bool bigEndian) {
    std::vector<std::uint8_t> bytes{'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](std::uint32_t value) {
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        bytes.insert(bytes.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                            : std::initializer_list<std::uint8_t>{low, high});
    };
    // Splits into two put16() calls whose order follows the endianness: 0x12345678 becomes 12 34
    // 56 78 or 78 56 34 12.
    auto put32 = [&](std::uint32_t value) {
        bigEndian ? (put16(value >> 16), put16(value & 0xFFFF)) : (put16(value & 0xFFFF), put16(value >> 16));
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    // Offsets count from the byte order mark, not from the leading "Exif" bytes.
    put32(8);      // the first directory right after the header
    put16(2);      // two entries
    put16(0x010F); // Make, ASCII, 4 bytes in the value field
    put16(2);
    put32(4);
    bytes.insert(bytes.end(), {'Q', 'b', 'v', 0});
    put16(0x0112); // Orientation, SHORT, one value
    put16(3);
    put32(1);
    // A SHORT sits at the start of its four-byte value field in either byte order, so the padding
    // follows it: 6 is 00 06 00 00 or 06 00 00 00.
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

// Keeps only the bytes of the result; nothing here turns a failed read into an exception.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    return toolcommon::tryReadFileBytes(path).bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state that write() does not clear, so this check
    // covers it as well.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> cmykProfileBytes() {
    const std::vector<std::uint8_t> bytes = toolcommon::readFileBytes(QBV_CMYK_PROFILE);
    if (bytes.empty()) {
        throw std::runtime_error(std::string("cannot read ") + QBV_CMYK_PROFILE + ": it is empty");
    }
    return bytes;
}

namespace {

// The shift is signed so that the loop can end at -8. 300 is written as 00 00 01 2C.
void putBig32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putPngChunk(std::vector<std::uint8_t>& bytes, const char* type, const std::vector<std::uint8_t>& data) {
    putBig32(bytes, static_cast<std::uint32_t>(data.size()));
    // Taken after the length field because a PNG chunk's CRC covers the type and data but not the
    // length.
    const std::size_t start = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    putBig32(bytes,
             static_cast<std::uint32_t>(crc32(0, bytes.data() + start, static_cast<uInt>(bytes.size() - start))));
}

} // namespace

// rows must already carry a filter byte before each row, as storedPngRows() returns them. Nothing
// checks them against the header values, and the extra chunks keep their given order, ahead of the
// image data.
std::vector<std::uint8_t> pngBytes(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                                   bool interlaced, const std::vector<std::uint8_t>& rows, int level,
                                   const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0,
                                 static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    putPngChunk(bytes, "IHDR", header);
    for (const PngChunk& chunk : chunks) putPngChunk(bytes, chunk.type, chunk.data);
    // compress2() reads this as the buffer's capacity and overwrites it with the size used, hence
    // the resize afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), level) != Z_OK) {
        throw std::runtime_error("cannot compress the rows of a test PNG");
    }
    packed.resize(packedSize);
    putPngChunk(bytes, "IDAT", packed);
    putPngChunk(bytes, "IEND", {});
    return bytes;
}

// Pixels are copied as whole bytes without reordering, so 16-bit samples must already be
// big-endian, as PNG stores them.
std::vector<std::uint8_t> storedPngRows(std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel,
                                        const std::vector<std::uint8_t>& samples, bool interlaced) {
    std::vector<std::uint8_t> rows;
    // Adam7: each pass's first column and row, and its steps; a plain image is one pass of every pixel.
    using Pass = std::array<std::uint32_t, 4>;
    const std::vector<Pass> passes = interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& pass : passes) {
        // The check also keeps the unsigned subtraction below from wrapping, as 3 - 4 would for a
        // width of 3 in the second pass.
        if (pass[0] >= width || pass[1] >= height) continue; // an empty pass has no rows at all
        // Rounds up to count a partial last step: width 5 in the pass starting at 0 with step 2
        // gives (5 + 1) / 2 = 3 columns, x = 0, 2 and 4.
        const std::size_t columns = (width - pass[0] + pass[2] - 1) / pass[2];
        for (std::uint32_t y = pass[1]; y < height; y += pass[3]) {
            std::size_t at = rows.size();
            rows.resize(at + 1 + columns * bytesPerPixel);
            // Filter type 0, so the row's bytes are stored unchanged.
            rows[at++] = 0;
            for (std::uint32_t x = pass[0]; x < width; x += pass[2], at += bytesPerPixel) {
                std::memcpy(rows.data() + at, samples.data() + (std::size_t{y} * width + x) * bytesPerPixel,
                            bytesPerPixel);
            }
        }
    }
    return rows;
}

// Lays out header, data, directory, then oversized values, all little-endian. The data starts at
// offset 8, so entries that point into it, such as strip offsets, must add 8 to their position.
std::vector<std::uint8_t> tiffBytes(std::vector<TiffEntry> entries, const std::vector<std::uint8_t>& data) {
    // TIFF requires directory entries in ascending tag order, so callers may list them in any
    // order.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    std::vector<std::uint8_t> bytes{'I', 'I', 42, 0};
    auto put = [](std::vector<std::uint8_t>& to, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // The directory must begin at an even offset: 5 bytes of data put it at 8 + 5 + 1 = 14, with
    // one padding byte written below.
    const auto directory = static_cast<std::uint32_t>(8 + data.size() + (data.size() % 2));
    put(bytes, directory, 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) bytes.push_back(0);
    // The values that do not fit an entry follow the directory.
    std::uint32_t after = directory + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::vector<std::uint8_t> outside;
    put(bytes, static_cast<std::uint32_t>(entries.size()), 2);
    for (const TiffEntry& entry : entries) {
        // Type 3 is SHORT; values of every other type are written as four bytes each.
        const int size = entry.type == 3 ? 2 : 4;
        put(bytes, entry.tag, 2);
        put(bytes, entry.type, 2);
        put(bytes, static_cast<std::uint32_t>(entry.values.size()), 4);
        std::vector<std::uint8_t> values;
        for (std::uint32_t value : entry.values) put(values, value, size);
        // Two SHORTs fit the four-byte field and stay inline, zero-padded if shorter. Three take 6
        // bytes, so the field holds their file offset instead.
        if (values.size() <= 4) {
            values.resize(4, 0);
            bytes.insert(bytes.end(), values.begin(), values.end());
        } else {
            put(bytes, after + static_cast<std::uint32_t>(outside.size()), 4);
            outside.insert(outside.end(), values.begin(), values.end());
        }
    }
    put(bytes, 0, 4); // no next directory
    bytes.insert(bytes.end(), outside.begin(), outside.end());
    return bytes;
}

// Changes only the declared size and leaves the compressed data alone, so the header can claim
// dimensions the image does not have.
std::vector<std::uint8_t> withJpegFrameSize(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        // C0 marks a baseline frame and C2 a progressive one. After the marker come two length
        // bytes and one precision byte, then height before width, hence offsets 5 to 8.
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header in the test JPEG");
}

} // namespace tooltest
