// What the host tells a module about the open document.
#pragma once

#include "host/ChannelPort.h"
#include "host/HostTypes.h"

extern "C" {

// Values of ReadImageDocumentDesc::imageMode that the module accepts.
enum : std::int32_t {
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
};

// Host-written; the module only reads it.
struct ReadImageDocumentDesc {
    std::int32_t imageMode;                   // colour mode (plugInModeRGBColor, plugInModeCMYKColor, others)
    std::int32_t depth;                       // bits per channel
    VRect bounds;                             // the document's extent in document coordinates
    ReadChannelDesc* mergedCompositeChannels; // head of the list of merged colour channels, or null
    ReadChannelDesc* mergedTransparency;      // the merged transparency channel, or null
    ReadChannelDesc* selection;               // the selection channel, or null
    const void* iCCprofileData;               // bytes of the embedded ICC profile, or null
    std::int32_t iCCprofileSize;              // number of those bytes
};

} // extern "C"

static_assert(sizeof(ReadImageDocumentDesc) == 64);
static_assert(offsetof(ReadImageDocumentDesc, imageMode) == 0 && offsetof(ReadImageDocumentDesc, depth) == 4 &&
              offsetof(ReadImageDocumentDesc, bounds) == 8 &&
              offsetof(ReadImageDocumentDesc, mergedCompositeChannels) == 24 &&
              offsetof(ReadImageDocumentDesc, mergedTransparency) == 32 &&
              offsetof(ReadImageDocumentDesc, selection) == 40 &&
              offsetof(ReadImageDocumentDesc, iCCprofileData) == 48 &&
              offsetof(ReadImageDocumentDesc, iCCprofileSize) == 56);
