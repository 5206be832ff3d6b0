// Image files into documents, as a host would open them: PNG, JPEG and TIFF,
// told apart by their first bytes, not by their names.
//
// Mode and depth are reported as the file has them: a grayscale file gives a
// grayscale document and a 16-bit file a 16-bit one, so that the module gives
// its own answer to them. Alpha becomes the merged transparency, an embedded
// ICC profile the document's profile. CMYK files store ink (0 = no ink); the
// document holds each byte inverted, as the host delivers it (255 = no ink).
#pragma once

#include <filesystem>

#include "tools/document/DocumentFile.h"

namespace qbv::imaging {

enum class ImageFormat { png, jpeg, tiff };

// The format of `path` by its signature. Throws ImageError when the file
// cannot be read or is none of the three.
ImageFormat detectImageFormat(const std::filesystem::path& path);

// The document of `path`. Throws ImageError.
document::Document decodeImageFile(const std::filesystem::path& path);

document::Document decodePng(const std::filesystem::path& path);
document::Document decodeJpeg(const std::filesystem::path& path);
document::Document decodeTiff(const std::filesystem::path& path);

} // namespace qbv::imaging
