// Writes a finished capture into its directory.
#pragma once

#include <cstdint>

#include "platform/Utf16Text.h"
#include "request/CaptureRequest.h"

// "source.rgba", then "selection.mask", then, only when both are complete,
// "native-result.json", each joined to `outputDirectory` as it stands by
// outputFilePath ("/", or "\" after the extended-length prefix). The first
// failure ends the sequence; files written before it stay.
void writeCaptureOutputs(const Utf16Text& outputDirectory, const CaptureRequest& request,
                         const std::uint8_t* sourcePixels, const std::uint8_t* selectionMask);
