#include "tools/capture-tool/CapturePictures.h"

#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/imaging/FastPng.h"

namespace capturetool {
namespace {

// The files one after the other, which must hold `size` bytes together.
std::vector<std::uint8_t> readExactly(const std::vector<std::filesystem::path>& paths, std::uint64_t size) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t at = 0;
    for (const auto& path : paths) {
        std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "rb"));
        if (!file) {
            throw std::runtime_error("cannot read " + path.string());
        }
        at += std::fread(bytes.data() + at, 1, static_cast<std::size_t>(size - at), file.get());
        if (std::fgetc(file.get()) != EOF) {
            at = size + 1; // more than all of them may hold
            break;
        }
    }
    if (at != size) {
        std::uint64_t actual = 0;
        for (const auto& path : paths) {
            std::error_code error;
            actual += std::filesystem::file_size(path, error);
        }
        throw std::runtime_error((paths.size() == 1 ? paths[0].string() + " holds "
                                                    : "the " + std::to_string(paths.size()) + " strips' " +
                                                          paths[0].filename().string() + " files hold ") +
                                 std::to_string(actual) + " bytes, not " + std::to_string(size));
    }
    return bytes;
}

void writePicture(const std::vector<std::filesystem::path>& raw, const std::filesystem::path& picture,
                  std::uint32_t width, std::uint32_t height, imaging::FastPngColour colour,
                  std::uint64_t bytesPerPixel) {
    const std::vector<std::uint8_t> pixels = readExactly(raw, bytesPerPixel * width * height);
    imaging::writeFastPng(picture, width, height, colour, pixels);
}

} // namespace

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    return writeCapturePictures(folder, width, height, {folder / "source.rgba"}, {folder / "selection.mask"});
}

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::filesystem::path>& sourceParts,
                                     const std::vector<std::filesystem::path>& maskParts) {
    CapturePictures pictures{folder / "source.png", folder / "selection.png"};
    // The two pictures side by side: the selection's on a thread of its own.
    std::future<void> selection = std::async(std::launch::async, writePicture, std::cref(maskParts), pictures.selection,
                                             width, height, imaging::FastPngColour::gray, 1);
    std::exception_ptr sourceFailure;
    try {
        writePicture(sourceParts, pictures.source, width, height, imaging::FastPngColour::rgba, 4);
    } catch (...) {
        sourceFailure = std::current_exception();
    }
    selection.get(); // waits, and throws the selection's failure
    if (sourceFailure) {
        std::rethrow_exception(sourceFailure);
    }
    return pictures;
}

} // namespace capturetool
