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

// Host-made, shared between host and module for the whole export: 1528
// bytes. The module writes only the fields marked module-written, and only
// in the call named; it reads the host-written pointers in the start call.
// Every other field is the host's and left alone.
struct ExportRecord {
    std::int32_t serialNumber;
    UnusedHostProc abortProc;
    UnusedHostProc progressProc;
    std::int32_t maxData; // module-written in prepare: buffer memory the module wants (0: none)
    std::int16_t imageMode;
    Point imageSize;
    std::int16_t depth;
    std::int16_t planes;
    Fixed imageHRes;
    Fixed imageVRes;
    LookUpTable redLUT;
    LookUpTable greenLUT;
    LookUpTable blueLUT;
    Rect theRect; // module-written in start: 16-bit area the host should pass in the record (empty)
    std::int16_t loPlane;
    std::int16_t hiPlane;
    void* data;
    std::int32_t rowBytes;
    Str255 filename;
    std::int16_t vRefNum;
    Boolean dirty; // module-written in start: whether the document counts as changed afterwards
    Rect selectBBox;
    OSType hostSig;
    UnusedHostProc hostProc;
    Handle duotoneInfo;
    std::int16_t thePlane;
    PlugInMonitor monitor;
    void* platformData;
    void* bufferProcs;
    void* resourceProcs;
    UnusedHostProc processEvent;
    UnusedHostProc displayPixels;
    void* handleProcs;
    UnusedHostProc colorServices;
    UnusedHostProc getPropertyObsolete;
    UnusedHostProc advanceState;
    std::int16_t layerPlanes;
    std::int16_t transparencyMask;
    std::int16_t layerMasks;
    std::int16_t invertedLayerMasks;
    std::int16_t nonLayerPlanes;
    void* imageServicesProcs;
    std::int16_t tileWidth;
    std::int16_t tileHeight;
    Point tileOrigin;
    void* propertyProcs;
    PIDescriptorParameters* descriptorParameters; // host-written: the script's parameters, or null
    Str255* errorString;                          // host-written pointer: buffer for a failure's message, or null
    ChannelPortProcs* channelPortProcs;           // host-written: the channel reader, or null
    ReadImageDocumentDesc* documentInfo;          // host-written: the document, or null
    SPBasicSuite* sSPBasic;                       // host-written: suite access, or null
    void* plugInRef;
    std::int32_t transparentIndex;
    Handle iCCprofileData; // the record's own profile, not the document's: never read
    std::int32_t iCCprofileSize;
    std::int32_t canUseICCProfiles;
    std::int32_t lutCount;
    std::int32_t HostSupports32BitCoordinates;
    std::int32_t PluginUsing32BitCoordinates; // module-written in start: 1, the module uses theRect32
    VPoint imageSize32;
    VRect theRect32; // module-written in start: 32-bit area the host should pass in the record (empty)
    VRect selectBBox32;
    char reserved[106];
};

// The one exported entry point: selector, record, the host's data slot for
// the module (never touched here) and the result.
using PluginMainProc = void (*)(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t* data,
                                std::int16_t* result);

} // extern "C"

static_assert(sizeof(ExportRecord) == 1528 && alignof(ExportRecord) == 8);
// The fields the module writes (maxData, theRect, dirty, PluginUsing32BitCoordinates,
// theRect32) have their width asserted beside their offset: a field declared wider
// keeps every offset where padding follows it, and would write the padding too.
static_assert(offsetof(ExportRecord, serialNumber) == 0);
static_assert(offsetof(ExportRecord, abortProc) == 8);
static_assert(offsetof(ExportRecord, progressProc) == 16);
static_assert(offsetof(ExportRecord, maxData) == 24 && sizeof(ExportRecord::maxData) == 4);
static_assert(offsetof(ExportRecord, imageMode) == 28);
static_assert(offsetof(ExportRecord, imageSize) == 30);
static_assert(offsetof(ExportRecord, depth) == 34);
static_assert(offsetof(ExportRecord, planes) == 36);
static_assert(offsetof(ExportRecord, imageHRes) == 40);
static_assert(offsetof(ExportRecord, imageVRes) == 44);
static_assert(offsetof(ExportRecord, redLUT) == 48);
static_assert(offsetof(ExportRecord, greenLUT) == 304);
static_assert(offsetof(ExportRecord, blueLUT) == 560);
static_assert(offsetof(ExportRecord, theRect) == 816 && sizeof(ExportRecord::theRect) == 8);
static_assert(offsetof(ExportRecord, loPlane) == 824);
static_assert(offsetof(ExportRecord, hiPlane) == 826);
static_assert(offsetof(ExportRecord, data) == 832);
static_assert(offsetof(ExportRecord, rowBytes) == 840);
static_assert(offsetof(ExportRecord, filename) == 844);
static_assert(offsetof(ExportRecord, vRefNum) == 1100);
static_assert(offsetof(ExportRecord, dirty) == 1102 && sizeof(ExportRecord::dirty) == 1);
static_assert(offsetof(ExportRecord, selectBBox) == 1104);
static_assert(offsetof(ExportRecord, hostSig) == 1112);
static_assert(offsetof(ExportRecord, hostProc) == 1120);
static_assert(offsetof(ExportRecord, duotoneInfo) == 1128);
static_assert(offsetof(ExportRecord, thePlane) == 1136);
static_assert(offsetof(ExportRecord, monitor) == 1140);
static_assert(offsetof(ExportRecord, platformData) == 1184);
static_assert(offsetof(ExportRecord, bufferProcs) == 1192);
static_assert(offsetof(ExportRecord, resourceProcs) == 1200);
static_assert(offsetof(ExportRecord, processEvent) == 1208);
static_assert(offsetof(ExportRecord, displayPixels) == 1216);
static_assert(offsetof(ExportRecord, handleProcs) == 1224);
static_assert(offsetof(ExportRecord, colorServices) == 1232);
static_assert(offsetof(ExportRecord, getPropertyObsolete) == 1240);
static_assert(offsetof(ExportRecord, advanceState) == 1248);
static_assert(offsetof(ExportRecord, layerPlanes) == 1256);
static_assert(offsetof(ExportRecord, transparencyMask) == 1258);
static_assert(offsetof(ExportRecord, layerMasks) == 1260);
static_assert(offsetof(ExportRecord, invertedLayerMasks) == 1262);
static_assert(offsetof(ExportRecord, nonLayerPlanes) == 1264);
static_assert(offsetof(ExportRecord, imageServicesProcs) == 1272);
static_assert(offsetof(ExportRecord, tileWidth) == 1280);
static_assert(offsetof(ExportRecord, tileHeight) == 1282);
static_assert(offsetof(ExportRecord, tileOrigin) == 1284);
static_assert(offsetof(ExportRecord, propertyProcs) == 1288);
static_assert(offsetof(ExportRecord, descriptorParameters) == 1296);
static_assert(offsetof(ExportRecord, errorString) == 1304);
static_assert(offsetof(ExportRecord, channelPortProcs) == 1312);
static_assert(offsetof(ExportRecord, documentInfo) == 1320);
static_assert(offsetof(ExportRecord, sSPBasic) == 1328);
static_assert(offsetof(ExportRecord, plugInRef) == 1336);
static_assert(offsetof(ExportRecord, transparentIndex) == 1344);
static_assert(offsetof(ExportRecord, iCCprofileData) == 1352);
static_assert(offsetof(ExportRecord, iCCprofileSize) == 1360);
static_assert(offsetof(ExportRecord, canUseICCProfiles) == 1364);
static_assert(offsetof(ExportRecord, lutCount) == 1368);
static_assert(offsetof(ExportRecord, HostSupports32BitCoordinates) == 1372);
static_assert(offsetof(ExportRecord, PluginUsing32BitCoordinates) == 1376 &&
              sizeof(ExportRecord::PluginUsing32BitCoordinates) == 4);
static_assert(offsetof(ExportRecord, imageSize32) == 1380);
static_assert(offsetof(ExportRecord, theRect32) == 1388 && sizeof(ExportRecord::theRect32) == 16);
static_assert(offsetof(ExportRecord, selectBBox32) == 1404);
static_assert(offsetof(ExportRecord, reserved) == 1420);
