/*
 * Runs one capture from start to finish: sets up the record, checks the host's interfaces, holds
 * the descriptor suite, then reads the request, the channels and the output path and writes the
 * files. Each step throws on failure, and the owners on the stack undo what was acquired. The
 * pixel buffer is shared by the reading, conversion and output steps, which work on it in turn.
 */
#include "entry/StartSequence.h"

#include "capture/CaptureBuffers.h"
#include "capture/ReadChannels.h"
#include "color/ConvertCmykToRgb.h"
#include "common/CaptureFailure.h"
#include "common/HeldSuite.h"
#include "common/HostResult.h"
#include "common/ReadableDescriptor.h"
#include "output/WriteCaptureOutputs.h"
#include "request/DecodeOutputPath.h"
#include "request/ReadCaptureRequest.h"

namespace {

void prepareRecord(ExportRecord* exportRecord) {
    exportRecord->dirty = 1;
    exportRecord->PluginUsing32BitCoordinates = 1;
    exportRecord->theRect = Rect{0, 0, 0, 0};
    exportRecord->theRect32 = VRect{0, 0, 0, 0};
}

void checkHostInterfaces(const ExportRecord* exportRecord) {
    const SPBasicSuite* basicSuite = exportRecord->sSPBasic;
    // The tests run left to right and stop at the first null, so a pointer is tested before
    // anything is read through it. HeldSuite calls AcquireSuite and ReleaseSuite unchecked and
    // relies on this test.
    if (basicSuite == nullptr || basicSuite->AcquireSuite == nullptr || basicSuite->ReleaseSuite == nullptr ||
        exportRecord->documentInfo == nullptr || exportRecord->channelPortProcs == nullptr ||
        exportRecord->channelPortProcs->readPixelsProc == nullptr) {
        throw CaptureFailure("Photoshop read ports unavailable");
    }
}

// A host may answer 0 and still hand over no table, or one with a hole:
// nothing is called through a null pointer.
void checkDescriptorSuite(const PSActionDescriptorProcs* suite) {
    if (suite == nullptr || suite->HandleToDescriptor == nullptr || suite->GetBoolean == nullptr ||
        suite->GetStringLength == nullptr || suite->GetString == nullptr || suite->GetInteger == nullptr ||
        suite->HasKey == nullptr || suite->Free == nullptr) {
        throw CaptureFailure("Descriptor suite unavailable");
    }
}

// Request to files, while the caller holds the descriptor suite. The buffers
// and strings made here are gone before the caller gives back the descriptor.
void captureDocument(ExportRecord* exportRecord, const PSActionDescriptorProcs* descriptorSuite,
                     ReadableDescriptor& readableDescriptor) {
    // Comes first because the request's pixel count sizes the buffers and its region bounds every
    // read.
    const CaptureRequest request = readCaptureRequest(exportRecord, descriptorSuite, readableDescriptor);
    const ReadImageDocumentDesc* document = exportRecord->documentInfo;

    const CaptureBuffers buffers = allocateCaptureBuffers(request.pixelCount());
    readColorChannels(exportRecord, document, request.region, buffers.sourcePixels.get());
    // Must stand between the two reads: it needs all four ink lanes, and it overwrites lane 3 with
    // 255, so transparency read any earlier would be lost.
    if (document->imageMode == plugInModeCMYKColor) {
        convertCmykToRgb(exportRecord, buffers.sourcePixels.get(), request.pixelCount());
    }
    readTransparencyAndSelection(exportRecord, document, request.region, request.includeSelection,
                                 buffers.sourcePixels.get(), buffers.selectionMask.get());

    const Utf16Text outputDirectory = decodeOutputPath(request.encodedOutputPath);
    writeCaptureOutputs(outputDirectory, request, buffers.sourcePixels.get(), buffers.selectionMask.get());
}

} // namespace

void runStartCall(ExportRecord* exportRecord) {
    // Runs before the checks, so the record's fields are set even when a check fails.
    prepareRecord(exportRecord);
    checkHostInterfaces(exportRecord);

    // Released last, after the descriptor below is freed.
    const HeldSuite<PSActionDescriptorProcs> descriptorSuite(exportRecord->sSPBasic, kPSActionDescriptorSuiteName,
                                                             kPSActionDescriptorSuiteVersion,
                                                             "Acquire descriptor suite");
    // A throw here still releases the suite, since its owner is already complete.
    checkDescriptorSuite(descriptorSuite.table());
    ReadableDescriptor readableDescriptor(descriptorSuite.table());

    captureDocument(exportRecord, descriptorSuite.table(), readableDescriptor);
}
