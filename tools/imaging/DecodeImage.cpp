#include "tools/imaging/DecodeImage.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/imaging/ImageError.h"

namespace imaging {

ImageFormat detectImageFormat(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw ImageError("cannot read " + path.string() + ": it is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ImageError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    unsigned char head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::size_t>(file.gcount());
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 8 && std::memcmp(head, png, 8) == 0) {
        return ImageFormat::png;
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return ImageFormat::jpeg;
    }
    if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)))) {
        return ImageFormat::tiff;
    }
    throw ImageError("unknown image format (not PNG, JPEG or TIFF): " + path.string());
}

DecodedImage decodeImage(const std::filesystem::path& path) {
    switch (detectImageFormat(path)) {
    case ImageFormat::png: return decodePng(path);
    case ImageFormat::jpeg: return decodeJpeg(path);
    case ImageFormat::tiff: return decodeTiff(path);
    }
    throw ImageError("unknown image format: " + path.string());
}

document::Document decodeImageFile(const std::filesystem::path& path) {
    return decodeImage(path).document;
}

} // namespace imaging
