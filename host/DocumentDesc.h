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

// A versioned structure (version 6 here, 944 bytes): each version appends
// fields, so no offset moves. Host-made, read-only for the module, which
// reads the commented fields in the start call. The module is built for
// hosts that give version 3 or later (the embedded profile fields) and reads
// those fields without testing the version.
struct ReadImageDocumentDesc {
    std::int32_t minVersion;
    std::int32_t maxVersion;
    std::int32_t imageMode; // host-written: colour mode (plugInModeRGBColor, plugInModeCMYKColor, others)
    std::int32_t depth;     // host-written: bits per channel
    VRect bounds;           // host-written: the document's extent in document coordinates
    Fixed hResolution;
    Fixed vResolution;
    LookUpTable redLUT;
    LookUpTable greenLUT;
    LookUpTable blueLUT;
    ReadChannelDesc* targetCompositeChannels;
    ReadChannelDesc* targetTransparency;
    ReadChannelDesc* targetLayerMask;
    ReadChannelDesc* mergedCompositeChannels; // host-written: head of the list of merged colour channels, or null
    ReadChannelDesc* mergedTransparency;      // host-written: the merged transparency channel, or null
    ReadChannelDesc* alphaChannels;
    ReadChannelDesc* selection;             // host-written: the selection channel, or null
    void* fileSpec;                         // since version 1
    void* layersDescriptor;                 // since version 2
    std::int32_t documentType;              // since version 2
    ReadImageDocumentDesc* next;            // since version 2
    void* iCCprofileData;                   // host-written, since version 3: bytes of the embedded ICC profile, or null
    std::int32_t iCCprofileSize;            // host-written, since version 3: number of those bytes
    std::int32_t compositeChannelCount;     // since version 3
    std::int32_t layerCount;                // since version 3
    std::int32_t alphaChannelCount;         // since version 3
    ReadChannelDesc* targetSmartFilterMask; // since version 4
    void* fileSpecW;                        // since version 5
    void* fileSpecX;                        // since version 6
};

} // extern "C"

static_assert(sizeof(ReadImageDocumentDesc) == 944 && alignof(ReadImageDocumentDesc) == 8);
static_assert(offsetof(ReadImageDocumentDesc, minVersion) == 0);
static_assert(offsetof(ReadImageDocumentDesc, maxVersion) == 4);
static_assert(offsetof(ReadImageDocumentDesc, imageMode) == 8);
static_assert(offsetof(ReadImageDocumentDesc, depth) == 12);
static_assert(offsetof(ReadImageDocumentDesc, bounds) == 16);
static_assert(offsetof(ReadImageDocumentDesc, hResolution) == 32);
static_assert(offsetof(ReadImageDocumentDesc, vResolution) == 36);
static_assert(offsetof(ReadImageDocumentDesc, redLUT) == 40);
static_assert(offsetof(ReadImageDocumentDesc, greenLUT) == 296);
static_assert(offsetof(ReadImageDocumentDesc, blueLUT) == 552);
static_assert(offsetof(ReadImageDocumentDesc, targetCompositeChannels) == 808);
static_assert(offsetof(ReadImageDocumentDesc, targetTransparency) == 816);
static_assert(offsetof(ReadImageDocumentDesc, targetLayerMask) == 824);
static_assert(offsetof(ReadImageDocumentDesc, mergedCompositeChannels) == 832);
static_assert(offsetof(ReadImageDocumentDesc, mergedTransparency) == 840);
static_assert(offsetof(ReadImageDocumentDesc, alphaChannels) == 848);
static_assert(offsetof(ReadImageDocumentDesc, selection) == 856);
static_assert(offsetof(ReadImageDocumentDesc, fileSpec) == 864);
static_assert(offsetof(ReadImageDocumentDesc, layersDescriptor) == 872);
static_assert(offsetof(ReadImageDocumentDesc, documentType) == 880);
static_assert(offsetof(ReadImageDocumentDesc, next) == 888);
static_assert(offsetof(ReadImageDocumentDesc, iCCprofileData) == 896);
static_assert(offsetof(ReadImageDocumentDesc, iCCprofileSize) == 904);
static_assert(offsetof(ReadImageDocumentDesc, compositeChannelCount) == 908);
static_assert(offsetof(ReadImageDocumentDesc, layerCount) == 912);
static_assert(offsetof(ReadImageDocumentDesc, alphaChannelCount) == 916);
static_assert(offsetof(ReadImageDocumentDesc, targetSmartFilterMask) == 920);
static_assert(offsetof(ReadImageDocumentDesc, fileSpecW) == 928);
static_assert(offsetof(ReadImageDocumentDesc, fileSpecX) == 936);
