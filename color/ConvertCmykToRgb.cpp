/*
 * Only the choice is made here, from the document's profile pointer and size; both ways rewrite
 * the same four-byte pixels, and their failures pass straight through to the caller.
 */
#include "color/ConvertCmykToRgb.h"

#include "color/DocumentProfileConversion.h"
#include "color/HostColorSpaceConversion.h"

void convertCmykToRgb(const ExportRecord* exportRecord, std::uint8_t* sourcePixels, std::uint64_t pixelCount) {
    const ReadImageDocumentDesc& document = *exportRecord->documentInfo;
    if (document.iCCprofileData != nullptr && document.iCCprofileSize >= 1) {
        convertWithDocumentProfile(document.iCCprofileData, document.iCCprofileSize, sourcePixels, pixelCount);
    } else {
        convertWithHostColorSpace(exportRecord->sSPBasic, sourcePixels, pixelCount);
    }
}
