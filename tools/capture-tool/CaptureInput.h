// The run's input: the image (or a built-in sample) decoded, with its mask
// as the document's selection, as the host would open the image.
#pragma once

#include <filesystem>
#include <string>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/document/DocumentFile.h"
#include "tools/imaging/DecodeImage.h"

namespace capturetool {

struct DecodedInput {
    imaging::DecodedImage decoded;
    std::filesystem::path image;
    std::filesystem::path mask; // empty without one
};

// Decodes the image and attaches the mask, in the phase "decode", and says
// what it is (with --verbose). Throws imaging::ImageError.
DecodedInput decodeInput(const CaptureOptions& options, PhaseTimes& phases);

// "RGB 8-bit": the document's mode and depth.
std::string describeMode(const document::ImageDocument& doc);

// "640 x 480, RGB 8-bit, transparency, selection, ICC profile of 3144 bytes"
std::string describeDocument(const document::ImageDocument& doc);

} // namespace capturetool
