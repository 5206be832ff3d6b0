/*
 * Turns the raw pixels of a finished capture, source.rgba and selection.mask, into PNG files
 * beside them. Each raw file is read whole and must hold exactly the bytes its dimensions call for
 * before it reaches the PNG writer, so a mismatch throws instead of giving a skewed picture. The
 * source goes first, so source.png may already exist when the mask is refused.
 */
#include "tools/capture/CapturePictures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tools/imaging/WritePng.h"

namespace qbv::capture {
namespace {

std::vector<std::uint8_t> readExactly(const std::filesystem::path& path, std::uint64_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() != size) {
        throw std::runtime_error(path.string() + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                                 std::to_string(size));
    }
    return bytes;
}

} // namespace

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    // Widened before the multiplication, since 65536 x 65536 would wrap to 0 in 32 bits.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    CapturePictures pictures{folder / "source.png", folder / "selection.png"};
    imaging::writePng(pictures.source, width, height, imaging::PngLayout::rgba8,
                      readExactly(folder / "source.rgba", 4 * pixels));
    imaging::writePng(pictures.selection, width, height, imaging::PngLayout::gray8,
                      readExactly(folder / "selection.mask", pixels));
    return pictures;
}

} // namespace qbv::capture
