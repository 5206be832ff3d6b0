#include "simhost/StrayWrites.h"

#include <algorithm>
#include <cstring>

#include "host/ExportRecord.h"
#include "simhost/SlotTraps.h"

namespace simhost {

namespace {

#define QBV_FIELD(Type, field)                                                                                         \
    FieldSpan {                                                                                                        \
        offsetof(Type, field), sizeof(Type::field), #field                                                             \
    }

constexpr FieldSpan exportRecord[] = {
    QBV_FIELD(ExportRecord, serialNumber),
    QBV_FIELD(ExportRecord, abortProc),
    QBV_FIELD(ExportRecord, progressProc),
    QBV_FIELD(ExportRecord, maxData),
    QBV_FIELD(ExportRecord, imageMode),
    QBV_FIELD(ExportRecord, imageSize),
    QBV_FIELD(ExportRecord, depth),
    QBV_FIELD(ExportRecord, planes),
    QBV_FIELD(ExportRecord, imageHRes),
    QBV_FIELD(ExportRecord, imageVRes),
    QBV_FIELD(ExportRecord, redLUT),
    QBV_FIELD(ExportRecord, greenLUT),
    QBV_FIELD(ExportRecord, blueLUT),
    QBV_FIELD(ExportRecord, theRect),
    QBV_FIELD(ExportRecord, loPlane),
    QBV_FIELD(ExportRecord, hiPlane),
    QBV_FIELD(ExportRecord, data),
    QBV_FIELD(ExportRecord, rowBytes),
    QBV_FIELD(ExportRecord, filename),
    QBV_FIELD(ExportRecord, vRefNum),
    QBV_FIELD(ExportRecord, dirty),
    QBV_FIELD(ExportRecord, selectBBox),
    QBV_FIELD(ExportRecord, hostSig),
    QBV_FIELD(ExportRecord, hostProc),
    QBV_FIELD(ExportRecord, duotoneInfo),
    QBV_FIELD(ExportRecord, thePlane),
    QBV_FIELD(ExportRecord, monitor),
    QBV_FIELD(ExportRecord, platformData),
    QBV_FIELD(ExportRecord, bufferProcs),
    QBV_FIELD(ExportRecord, resourceProcs),
    QBV_FIELD(ExportRecord, processEvent),
    QBV_FIELD(ExportRecord, displayPixels),
    QBV_FIELD(ExportRecord, handleProcs),
    QBV_FIELD(ExportRecord, colorServices),
    QBV_FIELD(ExportRecord, getPropertyObsolete),
    QBV_FIELD(ExportRecord, advanceState),
    QBV_FIELD(ExportRecord, layerPlanes),
    QBV_FIELD(ExportRecord, transparencyMask),
    QBV_FIELD(ExportRecord, layerMasks),
    QBV_FIELD(ExportRecord, invertedLayerMasks),
    QBV_FIELD(ExportRecord, nonLayerPlanes),
    QBV_FIELD(ExportRecord, imageServicesProcs),
    QBV_FIELD(ExportRecord, tileWidth),
    QBV_FIELD(ExportRecord, tileHeight),
    QBV_FIELD(ExportRecord, tileOrigin),
    QBV_FIELD(ExportRecord, propertyProcs),
    QBV_FIELD(ExportRecord, descriptorParameters),
    QBV_FIELD(ExportRecord, errorString),
    QBV_FIELD(ExportRecord, channelPortProcs),
    QBV_FIELD(ExportRecord, documentInfo),
    QBV_FIELD(ExportRecord, sSPBasic),
    QBV_FIELD(ExportRecord, plugInRef),
    QBV_FIELD(ExportRecord, transparentIndex),
    QBV_FIELD(ExportRecord, iCCprofileData),
    QBV_FIELD(ExportRecord, iCCprofileSize),
    QBV_FIELD(ExportRecord, canUseICCProfiles),
    QBV_FIELD(ExportRecord, lutCount),
    QBV_FIELD(ExportRecord, HostSupports32BitCoordinates),
    QBV_FIELD(ExportRecord, PluginUsing32BitCoordinates),
    QBV_FIELD(ExportRecord, imageSize32),
    QBV_FIELD(ExportRecord, theRect32),
    QBV_FIELD(ExportRecord, selectBBox32),
    QBV_FIELD(ExportRecord, reserved),
};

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

constexpr FieldSpan channelPortProcs[] = {
    QBV_FIELD(ChannelPortProcs, channelPortProcsVersion),  QBV_FIELD(ChannelPortProcs, numChannelPortProcs),
    QBV_FIELD(ChannelPortProcs, readPixelsProc),           QBV_FIELD(ChannelPortProcs, writeBasePixelsProc),
    QBV_FIELD(ChannelPortProcs, readPortForWritePortProc),
};

#undef QBV_FIELD

constexpr FieldSpan errorString[] = {{0, 1, "length byte"}, {1, 255, "characters"}};

// A suite table's fields: one procedure pointer a slot, named as the host names them.
std::vector<FieldSpan> slotFields(HostTable table) {
    std::vector<FieldSpan> fields;
    for (std::size_t slot = 0; slot < slotCount(table); ++slot) {
        fields.push_back(FieldSpan{slot * sizeof(UnusedHostProc), sizeof(UnusedHostProc), slotName(table, slot)});
    }
    return fields;
}

// The field that holds byte `offset`, or the padding it lies in.
std::string fieldAt(std::span<const FieldSpan> fields, std::size_t offset) {
    for (const FieldSpan& field : fields) {
        if (offset >= field.offset && offset < field.offset + field.size) {
            return field.name;
        }
        if (offset < field.offset) {
            return std::string("padding before ") + field.name;
        }
    }
    return "tail padding";
}

bool writable(const std::vector<FieldSpan>& spans, std::size_t offset) {
    return std::any_of(spans.begin(), spans.end(), [offset](const FieldSpan& span) {
        return offset >= span.offset && offset < span.offset + span.size;
    });
}

} // namespace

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
    watched_.push_back(Watched{std::move(structure), bytes, std::vector<unsigned char>(bytes, bytes + size), fields,
                               std::move(writableFields)});
}

std::vector<std::string> WriteWatch::strayWrites() const {
    std::vector<std::string> found;
    for (const Watched& w : watched_) {
        std::string lastField;
        for (std::size_t offset = 0; offset < w.before.size(); ++offset) {
            if (w.bytes[offset] == w.before[offset] || writable(w.writable, offset)) {
                continue;
            }
            std::string field = fieldAt(w.fields, offset);
            if (field == lastField) {
                continue; // one line a field
            }
            found.push_back(w.structure + "." + field + " (byte " + std::to_string(offset) + ")");
            lastField = std::move(field);
        }
    }
    return found;
}

} // namespace simhost
