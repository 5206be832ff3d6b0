/*
 * Compares structures byte by byte with copies taken earlier and reports the differences by field
 * name. Tables of FieldSpan entries, some written out, some computed from declarations and some
 * built from slot names, turn a byte offset into a name. WriteWatch::watch takes the copy, so it
 * must run after the host has set its fields and before the module is called. strayWrites, run
 * afterwards, passes over writable bytes and asks fieldAt to name the others. The live bytes and
 * the field table are referenced, not copied, so both must still exist when strayWrites runs.
 */
#include "simhost/StrayWrites.h"

#include <algorithm>
#include <cstring>

#include "host/ExportRecord.h"
#include "simhost/RecordLayout.h"
#include "simhost/SlotTraps.h"

namespace simhost {

namespace {

// Takes offset, size and name from a single member, so the three cannot drift apart:
// QBV_FIELD(ReadChannelDesc, port) gives port's offset, its size and the text "port". The numbers
// follow the declarations in host/, so a layout mistake there carries over into these rows, unlike
// the literal rows of exportRecord.
#define QBV_FIELD(Type, field)                                                                                         \
    FieldSpan {                                                                                                        \
        offsetof(Type, field), sizeof(Type::field), #field                                                             \
    }

// The record's fields by the host's own offsets and sizes, not by host/'s
// declarations (RecordLayout.h says why): the bytes around and between the
// fields a module may write are named as the host lays them out.
// clang-format off
constexpr FieldSpan exportRecord[] = {
    {0, 4, "serialNumber"},
    {8, 8, "abortProc"},
    {16, 8, "progressProc"},
    recordLayout::maxData,
    {28, 2, "imageMode"},
    {30, 4, "imageSize"},
    {34, 2, "depth"},
    {36, 2, "planes"},
    {40, 4, "imageHRes"},
    {44, 4, "imageVRes"},
    {48, 256, "redLUT"},
    {304, 256, "greenLUT"},
    {560, 256, "blueLUT"},
    recordLayout::theRect,
    {824, 2, "loPlane"},
    {826, 2, "hiPlane"},
    {832, 8, "data"},
    {840, 4, "rowBytes"},
    {844, 256, "filename"},
    {1100, 2, "vRefNum"},
    recordLayout::dirty,
    {1104, 8, "selectBBox"},
    {1112, 4, "hostSig"},
    {1120, 8, "hostProc"},
    {1128, 8, "duotoneInfo"},
    {1136, 2, "thePlane"},
    {1140, 40, "monitor"},
    {1184, 8, "platformData"},
    {1192, 8, "bufferProcs"},
    {1200, 8, "resourceProcs"},
    {1208, 8, "processEvent"},
    {1216, 8, "displayPixels"},
    {1224, 8, "handleProcs"},
    {1232, 8, "colorServices"},
    {1240, 8, "getPropertyObsolete"},
    {1248, 8, "advanceState"},
    {1256, 2, "layerPlanes"},
    {1258, 2, "transparencyMask"},
    {1260, 2, "layerMasks"},
    {1262, 2, "invertedLayerMasks"},
    {1264, 2, "nonLayerPlanes"},
    {1272, 8, "imageServicesProcs"},
    {1280, 2, "tileWidth"},
    {1282, 2, "tileHeight"},
    {1284, 4, "tileOrigin"},
    {1288, 8, "propertyProcs"},
    {1296, 8, "descriptorParameters"},
    {1304, 8, "errorString"},
    {1312, 8, "channelPortProcs"},
    {1320, 8, "documentInfo"},
    {1328, 8, "sSPBasic"},
    {1336, 8, "plugInRef"},
    {1344, 4, "transparentIndex"},
    {1352, 8, "iCCprofileData"},
    {1360, 4, "iCCprofileSize"},
    {1364, 4, "canUseICCProfiles"},
    {1368, 4, "lutCount"},
    {1372, 4, "HostSupports32BitCoordinates"},
    recordLayout::pluginUsing32BitCoordinates,
    {1380, 8, "imageSize32"},
    recordLayout::theRect32,
    {1404, 16, "selectBBox32"},
    {1420, 106, "reserved"},
};
// clang-format on

constexpr FieldSpan documentDesc[] = {
    QBV_FIELD(ReadImageDocumentDesc, minVersion),
    QBV_FIELD(ReadImageDocumentDesc, maxVersion),
    QBV_FIELD(ReadImageDocumentDesc, imageMode),
    QBV_FIELD(ReadImageDocumentDesc, depth),
    QBV_FIELD(ReadImageDocumentDesc, bounds),
    QBV_FIELD(ReadImageDocumentDesc, hResolution),
    QBV_FIELD(ReadImageDocumentDesc, vResolution),
    QBV_FIELD(ReadImageDocumentDesc, redLUT),
    QBV_FIELD(ReadImageDocumentDesc, greenLUT),
    QBV_FIELD(ReadImageDocumentDesc, blueLUT),
    QBV_FIELD(ReadImageDocumentDesc, targetCompositeChannels),
    QBV_FIELD(ReadImageDocumentDesc, targetTransparency),
    QBV_FIELD(ReadImageDocumentDesc, targetLayerMask),
    QBV_FIELD(ReadImageDocumentDesc, mergedCompositeChannels),
    QBV_FIELD(ReadImageDocumentDesc, mergedTransparency),
    QBV_FIELD(ReadImageDocumentDesc, alphaChannels),
    QBV_FIELD(ReadImageDocumentDesc, selection),
    QBV_FIELD(ReadImageDocumentDesc, fileSpec),
    QBV_FIELD(ReadImageDocumentDesc, layersDescriptor),
    QBV_FIELD(ReadImageDocumentDesc, documentType),
    QBV_FIELD(ReadImageDocumentDesc, next),
    QBV_FIELD(ReadImageDocumentDesc, iCCprofileData),
    QBV_FIELD(ReadImageDocumentDesc, iCCprofileSize),
    QBV_FIELD(ReadImageDocumentDesc, compositeChannelCount),
    QBV_FIELD(ReadImageDocumentDesc, layerCount),
    QBV_FIELD(ReadImageDocumentDesc, alphaChannelCount),
    QBV_FIELD(ReadImageDocumentDesc, targetSmartFilterMask),
    QBV_FIELD(ReadImageDocumentDesc, fileSpecW),
    QBV_FIELD(ReadImageDocumentDesc, fileSpecX),
};

// fieldAt needs ascending offsets, so the entries must stay in declaration order, read left to
// right across both columns and then down.
constexpr FieldSpan channelDesc[] = {
    QBV_FIELD(ReadChannelDesc, minVersion),  QBV_FIELD(ReadChannelDesc, maxVersion),
    QBV_FIELD(ReadChannelDesc, next),        QBV_FIELD(ReadChannelDesc, port),
    QBV_FIELD(ReadChannelDesc, bounds),      QBV_FIELD(ReadChannelDesc, depth),
    QBV_FIELD(ReadChannelDesc, tileSize),    QBV_FIELD(ReadChannelDesc, tileOrigin),
    QBV_FIELD(ReadChannelDesc, target),      QBV_FIELD(ReadChannelDesc, shown),
    QBV_FIELD(ReadChannelDesc, channelType), QBV_FIELD(ReadChannelDesc, contextInfo),
    QBV_FIELD(ReadChannelDesc, name),        QBV_FIELD(ReadChannelDesc, writePort),
    QBV_FIELD(ReadChannelDesc, alphaID),     QBV_FIELD(ReadChannelDesc, unicodeName),
    QBV_FIELD(ReadChannelDesc, isEnabled),   QBV_FIELD(ReadChannelDesc, limitBounds),
};

constexpr FieldSpan descriptorParameters[] = {
    QBV_FIELD(PIDescriptorParameters, descriptorParametersVersion),
    QBV_FIELD(PIDescriptorParameters, playInfo),
    QBV_FIELD(PIDescriptorParameters, recordInfo),
    QBV_FIELD(PIDescriptorParameters, descriptor),
    QBV_FIELD(PIDescriptorParameters, writeDescriptorProcs),
    QBV_FIELD(PIDescriptorParameters, readDescriptorProcs),
};

// Two plain fields come before the procedures here, so slotFields, which puts slot 0 at offset 0,
// cannot describe this table.
constexpr FieldSpan channelPortProcs[] = {
    QBV_FIELD(ChannelPortProcs, channelPortProcsVersion),  QBV_FIELD(ChannelPortProcs, numChannelPortProcs),
    QBV_FIELD(ChannelPortProcs, readPixelsProc),           QBV_FIELD(ChannelPortProcs, writeBasePixelsProc),
    QBV_FIELD(ChannelPortProcs, readPortForWritePortProc),
};

#undef QBV_FIELD

// A 256-byte string with its length in byte 0. It is split in two so that a report tells a changed
// length from changed text; a module that writes a whole new message can produce both lines.
constexpr FieldSpan errorString[] = {{0, 1, "length byte"}, {1, 255, "characters"}};

// A suite table's fields: one procedure pointer a slot, named as the host names them.
std::vector<FieldSpan> slotFields(HostTable table) {
    // The offsets assume a table made of nothing but procedure pointers: with 8-byte pointers,
    // slot 3 covers bytes 24 to 31. FieldSpan keeps only the pointer that slotName returns, so
    // that text must outlive the vector.
    std::vector<FieldSpan> fields;
    for (std::size_t slot = 0; slot < slotCount(table); ++slot) {
        fields.push_back(FieldSpan{slot * sizeof(UnusedHostProc), sizeof(UnusedHostProc), slotName(table, slot)});
    }
    return fields;
}

// The field that holds byte `offset`, or the padding it lies in.
std::string fieldAt(std::span<const FieldSpan> fields, std::size_t offset) {
    // The first match or gap decides, which is right only while the fields are sorted by offset
    // and do not overlap. In exportRecord, byte 5 is past serialNumber (0 to 3) and before
    // abortProc (from 8), so it is "padding before abortProc".
    for (const FieldSpan& field : fields) {
        if (offset >= field.offset && offset < field.offset + field.size) {
            return field.name;
        }
        if (offset < field.offset) {
            return std::string("padding before ") + field.name;
        }
    }
    // Reached when the offset is past the last field; for exportRecord that is byte 1526 onwards,
    // since reserved starts at 1420 and is 106 bytes long.
    return "tail padding";
}

bool writable(const std::vector<FieldSpan>& spans, std::size_t offset) {
    // Offsets count from the start of the structure, and a span's end is exclusive. The spans may
    // come in any order or overlap, and an empty list makes every byte read-only.
    return std::any_of(spans.begin(), spans.end(), [offset](const FieldSpan& span) {
        return offset >= span.offset && offset < span.offset + span.size;
    });
}

} // namespace

// The spans returned here and by the next functions view constant arrays of static storage, so a
// WriteWatch may hold them for as long as it likes.
std::span<const FieldSpan> exportRecordFields() {
    return exportRecord;
}
std::span<const FieldSpan> documentDescFields() {
    return documentDesc;
}
std::span<const FieldSpan> channelDescFields() {
    return channelDesc;
}
std::span<const FieldSpan> descriptorParametersFields() {
    return descriptorParameters;
}
std::span<const FieldSpan> channelPortProcsFields() {
    return channelPortProcs;
}
std::span<const FieldSpan> errorStringFields() {
    return errorString;
}

// The vector is static because the returned span only points into it; a plain local would leave
// the span dangling. It is built on the first call and not changed afterwards, so earlier spans
// stay valid.
std::span<const FieldSpan> basicSuiteFields() {
    static const auto fields = slotFields(HostTable::BasicSuite);
    return fields;
}
std::span<const FieldSpan> descriptorSuiteFields() {
    static const auto fields = slotFields(HostTable::DescriptorSuite);
    return fields;
}
std::span<const FieldSpan> colorSpaceSuiteFields() {
    static const auto fields = slotFields(HostTable::ColorSpaceSuite);
    return fields;
}

void WriteWatch::watch(std::string structure, const unsigned char* bytes, std::size_t size,
                       std::span<const FieldSpan> fields, std::vector<FieldSpan> writableFields) {
    // The copy is made here, while `bytes` stays a pointer to the live structure for the later
    // comparison. Watching the same structure again adds a second entry instead of refreshing the
    // first, so a change could then be reported twice.
    watched_.push_back(Watched{std::move(structure), bytes, std::vector<unsigned char>(bytes, bytes + size), fields,
                               std::move(writableFields)});
}

// Reads the live bytes without renewing the copies, so a second call reports the same changes
// again, plus later ones. Lines come in the order of the watch calls, then by offset.
std::vector<std::string> WriteWatch::strayWrites() const {
    std::vector<std::string> found;
    for (const Watched& w : watched_) {
        // Starts empty for each structure, so a field name shared by two structures is still
        // reported for both.
        std::string lastField;
        for (std::size_t offset = 0; offset < w.before.size(); ++offset) {
            // Only a changed value shows: a module that writes the value already there goes
            // unnoticed. Permission is judged per byte, so a write that runs over the end of a
            // writable field is caught at its first changed byte beyond it.
            if (w.bytes[offset] == w.before[offset] || writable(w.writable, offset)) {
                continue;
            }
            std::string field = fieldAt(w.fields, offset);
            // Comparing with the last reported field is enough because offsets rise and a field's
            // bytes are contiguous. If bytes 1423 and 1430 of the export record changed, both are
            // in reserved and only byte 1423 is reported.
            if (field == lastField) {
                continue; // one line a field
            }
            found.push_back(w.structure + "." + field + " (byte " + std::to_string(offset) + ")");
            // Moved only after the line above has used the name.
            lastField = std::move(field);
        }
    }
    return found;
}

} // namespace simhost
