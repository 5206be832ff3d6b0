// 8-bit layouts through the fast encoder; 16-bit ones, which only test
// images use, through libpng's simplified interface.
#include "tools/imaging/WritePng.h"

#include <png.h>

#include <cstring>

#include "tools/imaging/FastPng.h"
#include "tools/imaging/ImageError.h"

namespace imaging {
namespace {

// Ties png_image_free to scope, so whatever libpng attaches to the image is released on the normal
// path and when an exception leaves writePng. The braces zero the struct, which libpng's
// simplified interface needs before the first call.
struct ImageOwner {
    png_image image{};
    ~ImageOwner() { png_image_free(&image); }
};

} // namespace

void writePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, PngLayout layout,
              const std::vector<std::uint8_t>& samples) {
    // The 8-bit layouts leave the function here, so everything after this switch, including the
    // size check, applies to the two 16-bit layouts.
    switch (layout) {
    case PngLayout::gray8: return writeFastPng(path, width, height, FastPngColour::gray, samples);
    case PngLayout::rgb8: return writeFastPng(path, width, height, FastPngColour::rgb, samples);
    case PngLayout::rgba8: return writeFastPng(path, width, height, FastPngColour::rgba, samples);
    case PngLayout::gray16:
    case PngLayout::rgb16: break;
    }
    ImageOwner owner;
    png_image& image = owner.image;
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    std::size_t bytesPerPixel = 0;
    switch (layout) {
    case PngLayout::gray8:
    case PngLayout::rgb8:
    // clang-format off
    case PngLayout::rgba8: break;
    // libpng's linear formats take 16-bit components: one a pixel makes 2 bytes, three make 6.
    case PngLayout::gray16: image.format = PNG_FORMAT_LINEAR_Y; bytesPerPixel = 2; break;
    case PngLayout::rgb16: image.format = PNG_FORMAT_LINEAR_RGB; bytesPerPixel = 6; break;
        // clang-format on
    }
    // libpng gets a bare pointer and no length, so a short buffer has to be caught here. A 10 x 4
    // rgb16 image needs 10 * 4 * 6 = 240 bytes.
    if (samples.size() != std::size_t{width} * height * bytesPerPixel) {
        throw ImageError("cannot write " + path.string() + ": the samples do not match the image size");
    }
    // The first 0 keeps 16 bits instead of converting to 8, and the second means rows without a
    // gap.
    if (png_image_write_to_file(&image, path.string().c_str(), 0, samples.data(), 0, nullptr) == 0) {
        throw ImageError("cannot write " + path.string() + ": " + image.message);
    }
}

} // namespace imaging
