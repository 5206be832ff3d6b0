// The export parameter block and the entry point through which the host
// calls an Export module.
#pragma once

#include "host/ActionDescriptor.h"
#include "host/ChannelPort.h"
#include "host/DocumentDesc.h"
#include "host/HostTypes.h"
#include "host/SPBasic.h"

extern "C" {

// Selectors: the phase of the export that a call of the entry point runs.
enum : std::int16_t {
    exportSelectorAbout = 0,
    exportSelectorStart = 1,
    exportSelectorContinue = 2,
    exportSelectorFinish = 3,
    exportSelectorPrepare = 4,
};

// Result codes written through the entry point's result pointer.
enum : std::int16_t {
    noErr = 0,
    errReportString = -30904,     // the failure's message is in errorString
    exportBadParameters = -30200, // a failure with no message the host can show
};

// Host-made, shared between host and module for the whole export. Only the
// fields that this module uses are declared, in the host's order.
struct ExportRecord {
    std::int32_t maxData;                        // module-written in prepare: buffer memory the module wants
    Rect theRect;                                // module-written: 16-bit area the host should pass in the record
    Boolean dirty;                               // module-written: whether the document counts as changed afterwards
    PIDescriptorParameters* descriptorParameters; // host-written: the script's parameters, or null
    Str255* errorString;                         // host-written pointer: buffer for a failure's message, or null
    ChannelPortProcs* channelPortProcs;          // host-written: the channel reader, or null
    ReadImageDocumentDesc* documentInfo;         // host-written: the document, or null
    SPBasicSuite* sSPBasic;                      // host-written: suite access, or null
    std::int32_t PluginUsing32BitCoordinates;    // module-written: 1 when the module uses theRect32
    VRect theRect32;                             // module-written: 32-bit area the host should pass in the record
};

// The one exported entry point: selector, record, the host's data slot for
// the module (never touched here) and the result.
using PluginMainProc = void (*)(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t* data,
                                std::int16_t* result);

} // extern "C"

static_assert(sizeof(ExportRecord) == 80);
static_assert(offsetof(ExportRecord, maxData) == 0 && offsetof(ExportRecord, theRect) == 4 &&
              offsetof(ExportRecord, dirty) == 12 && offsetof(ExportRecord, descriptorParameters) == 16 &&
              offsetof(ExportRecord, errorString) == 24 && offsetof(ExportRecord, channelPortProcs) == 32 &&
              offsetof(ExportRecord, documentInfo) == 40 && offsetof(ExportRecord, sSPBasic) == 48 &&
              offsetof(ExportRecord, PluginUsing32BitCoordinates) == 56 && offsetof(ExportRecord, theRect32) == 60);
