#include "tools/capture-tool/CapturePictures.h"

#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/imaging/FastPng.h"

namespace capturetool {
namespace {

std::vector<std::uint8_t> readExactly(const std::filesystem::path& path, std::uint64_t size) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<std::uint8_t> bytes(size);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != size || std::fgetc(file.get()) != EOF) {
        std::error_code error;
        const auto actual = std::filesystem::file_size(path, error);
        throw std::runtime_error(path.string() + " holds " + (error ? std::to_string(got) : std::to_string(actual)) +
                                 " bytes, not " + std::to_string(size));
    }
    return bytes;
}

void writePicture(const std::filesystem::path& raw, const std::filesystem::path& picture, std::uint32_t width,
                  std::uint32_t height, imaging::FastPngColour colour, std::uint64_t bytesPerPixel) {
    const std::vector<std::uint8_t> pixels = readExactly(raw, bytesPerPixel * width * height);
    imaging::writeFastPng(picture, width, height, colour, pixels);
}

} // namespace

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    CapturePictures pictures{folder / "source.png", folder / "selection.png"};
    // The two pictures side by side: the selection's on a thread of its own.
    std::future<void> selection = std::async(std::launch::async, writePicture, folder / "selection.mask",
                                             pictures.selection, width, height, imaging::FastPngColour::gray, 1);
    std::exception_ptr sourceFailure;
    try {
        writePicture(folder / "source.rgba", pictures.source, width, height, imaging::FastPngColour::rgba, 4);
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
