// Reads the document's channels into the capture buffers.
#pragma once

#include <cstdint>

#include "host/ExportRecord.h"
#include "request/CaptureRequest.h"

// The merged colour channels into lanes 0 to 2 (red, green, blue) of an RGB
// document, or 0 to 3 (cyan, magenta, yellow, black) of a CMYK one. The last
// node of each channel type in the merged list is the one read; a channel
// that the list lacks fails with "Missing channel port".
void readColorChannels(const ExportRecord* exportRecord, const ReadImageDocumentDesc* document,
                       const CaptureRegion& region, std::uint8_t* sourcePixels);

// The merged transparency, if the document has one, into lane 3 of
// `sourcePixels`, and the selection, if `includeSelection`, into
// `selectionMask`. Runs after a CMYK document's conversion, which leaves 255
// in lane 3.
void readTransparencyAndSelection(const ExportRecord* exportRecord, const ReadImageDocumentDesc* document,
                                  const CaptureRegion& region, bool includeSelection, std::uint8_t* sourcePixels,
                                  std::uint8_t* selectionMask);
