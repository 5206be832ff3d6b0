// Pictures of a capture for people: source.png (the RGBA pixels) and
// selection.png (the mask as grayscale), made from the capture's own
// source.rgba and selection.mask so that they show exactly what was written,
// read a slice of rows at a time as they are encoded (the image is not held).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/capture-folder/FileChecksum.h"

namespace capturetool {

// The two pictures, each with its size and checksum taken as it was written.
struct CapturePictures {
    std::filesystem::path source;
    std::filesystem::path selection;
    capturefolder::FileDigest sourceDigest;
    capturefolder::FileDigest selectionDigest;
};

// Throws std::runtime_error when a pixel file is missing or of the wrong size
// (imaging::ImageError, a runtime_error, when a picture cannot be written);
// each message names the file and the system's reason.
CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height);

// The same for a capture in strips, from the strips' own files (in strip
// order, each list joined), written into `folder`.
CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::filesystem::path>& sourceParts,
                                     const std::vector<std::filesystem::path>& maskParts);

} // namespace capturetool
