// Setting up the structures of one run: the function tables, the document
// description with its channel nodes, and the record.
#include <stdexcept>

#include "simhost/HostInternals.h"
#include "simhost/RecordLayout.h"

namespace simhost {

// Prepares the memory that the module reads during a run, from the shape, the offers and the
// document chosen for it. buildStructures() drops the previous structures, allocates new ones and
// then fills the tables, the document and the record, which is linked to the others last. Fields
// that are not set keep the byte pattern of the allocation. resetRun() is separate and clears what
// the calls of a run leave behind. The record is written both as an ExportRecord and through
// recordLayout, so the two sizes have to agree.
static_assert(sizeof(ExportRecord) == recordLayout::size, "the record is allocated at the host's size");

void SimulatedHost::resetRun() {
    log_.clear();
    violations_.clear();
    acquired_.clear();
    descriptors_.clear();
    descriptorsMade_ = 0;
    descriptorsFreed_ = 0;
    // The faults stay armed from run to run; just their counts go back to 0, so that nth is
    // counted from the first matching call of the new run.
    for (ArmedFault& armed : faults_) {
        armed.matches = 0;
    }
}

// Needs structures_ to exist, and the pointer is stale once buildStructures() runs again.
ExportRecord* SimulatedHost::record() const {
    return structures_->record.as<ExportRecord>();
}

void SimulatedHost::buildStructures() {
    structures_.reset(); // the previous run's memory goes before the next is made
    // The port handles of the previous run were addresses of these entries, and the entries point
    // to its channels, so they go together with the nodes.
    ports_.clear();
    structures_ = std::make_unique<Structures>(shape_.placement);
    buildTables();
    buildDocument();
    buildRecord();
    // The descriptor getters answer from this member and not from request_, so it has to be set
    // before the module is called.
    runDescriptor_ = request_.descriptor();
}

// Every slot a trap, then the slots this host serves.
void SimulatedHost::buildTables() {
    Structures& s = *structures_;
    auto* basic = s.basicSuite.as<SPBasicSuite>();
    // The traps have to come first, since they would overwrite served slots. An unserved slot that
    // is called is then reported by onTrappedSlotCall().
    fillWithTraps(*basic);
    basic->AcquireSuite =
        shape_.suiteAccess == RecordShape::SuiteAccess::NullAcquireSuite ? nullptr : &HostCallbacks::acquireSuite;
    basic->ReleaseSuite =
        shape_.suiteAccess == RecordShape::SuiteAccess::NullReleaseSuite ? nullptr : &HostCallbacks::releaseSuite;

    auto* descriptor = s.descriptorSuite.as<PSActionDescriptorProcs>();
    fillWithTraps(*descriptor);
    descriptor->Free = &HostCallbacks::freeDescriptor;
    descriptor->HasKey = &HostCallbacks::hasKey;
    descriptor->GetInteger = &HostCallbacks::getInteger;
    descriptor->GetStringLength = &HostCallbacks::getStringLength;
    descriptor->GetString = &HostCallbacks::getString;
    descriptor->GetBoolean = &HostCallbacks::getBoolean;
    descriptor->HandleToDescriptor = &HostCallbacks::handleToDescriptor;
    // Clears one slot after all of them were set, so the rest of the suite still works and the
    // module meets a single null function.
    if (descriptorOffer_ == DescriptorSuiteOffer::NullSlot) {
        switch (descriptorNullSlot_) {
        case Operation::Free: descriptor->Free = nullptr; break;
        case Operation::HasKey: descriptor->HasKey = nullptr; break;
        case Operation::GetInteger: descriptor->GetInteger = nullptr; break;
        case Operation::GetStringLength: descriptor->GetStringLength = nullptr; break;
        case Operation::GetString: descriptor->GetString = nullptr; break;
        case Operation::GetBoolean: descriptor->GetBoolean = nullptr; break;
        case Operation::HandleToDescriptor: descriptor->HandleToDescriptor = nullptr; break;
        // An operation such as ReadPixels has no slot in this table, so the setup stops here
        // instead of going on with a complete suite.
        default: throw std::invalid_argument("offerDescriptorSuite: not an operation of the descriptor suite");
        }
    }

    auto* color = s.colorSuite.as<PSColorSpaceSuite1>();
    fillWithTraps(*color);
    color->Convert8 = &HostCallbacks::convert8;
    // A second table, built whatever the offer is; acquireSuite() picks between the two. Its
    // Convert8 is null and not a trap, so that the module can find the gap by testing the slot.
    auto* colorWithout = s.colorSuiteWithoutConvert.as<PSColorSpaceSuite1>();
    fillWithTraps(*colorWithout);
    colorWithout->Convert8 = nullptr;

    auto* ports = s.channelPortProcs.as<ChannelPortProcs>();
    // fillWithTraps() runs after these two fields are set, so it must leave them as they are.
    ports->channelPortProcsVersion = channelPortProcsVersion;
    ports->numChannelPortProcs = channelPortProcsCount;
    fillWithTraps(*ports);
    ports->readPixelsProc =
        shape_.channelPortProcs == RecordShape::Ports::NullReadPixels ? nullptr : &HostCallbacks::readPixels;
}

// The document description and its channel nodes. Fields the module has no
// use for keep the untouched pattern.
void SimulatedHost::buildDocument() {
    Structures& s = *structures_;
    const auto addNode = [this, &s](const Channel& channel, ChannelRef ref) {
        // node->port is the address of this entry, so entries must not move while ports_ grows.
        // The entry in turn points into document_, whose channels must stay in place for the whole
        // run.
        ports_.push_back(Port{ref, &channel});
        // The vector may move its StructureMemory objects as it grows, while earlier nodes are
        // already linked by address. Moving one must therefore leave its bytes where they are.
        s.channelNodes.push_back(structureMemory<ReadChannelDesc>(s.placement, sentinel::untouchedByte));
        auto* node = s.channelNodes.back().as<ReadChannelDesc>();
        node->minVersion = channelDescMinVersion;
        node->maxVersion = channelDescMaxVersion;
        node->next = nullptr;
        // A channel without a port still gets its entry in ports_, but the module sees null and
        // has no handle to read it with.
        node->port = channel.hasPort ? reinterpret_cast<PIChannelPort>(&ports_.back()) : nullptr;
        node->channelType = channel.type;
        return node;
    };

    ReadChannelDesc* head = nullptr;
    if (document_.composite) {
        ReadChannelDesc* previous = nullptr;
        // Links the nodes in channel order: the first becomes the head, each later one the `next`
        // of the node before it, and the last keeps the null from addNode. An empty composite
        // leaves the head null.
        for (std::size_t i = 0; i < document_.composite->size(); ++i) {
            ReadChannelDesc* node = addNode((*document_.composite)[i], ChannelRef::composite(i));
            (previous == nullptr ? head : previous->next) = node;
            previous = node;
        }
    }
    // Transparency and selection are single nodes outside the composite list, and null when the
    // document has none.
    ReadChannelDesc* transparency =
        document_.transparency ? addNode(*document_.transparency, ChannelRef::transparency()) : nullptr;
    ReadChannelDesc* selection = document_.selection ? addNode(*document_.selection, ChannelRef::selection()) : nullptr;

    IccProfile& icc = document_.icc;
    void* profile = nullptr;
    // An empty vector may return null from data(), so an empty profile points to emptyProfile_
    // instead. That keeps it distinct from a profile whose pointer is meant to be null.
    if (!icc.nullPointer) {
        profile = icc.bytes.empty() ? static_cast<void*>(emptyProfile_.data()) : static_cast<void*>(icc.bytes.data());
    }
    auto* desc = s.documentDesc.as<ReadImageDocumentDesc>();
    desc->minVersion = documentDescMinVersion;
    desc->maxVersion = documentDescMaxVersion;
    desc->imageMode = document_.imageMode;
    desc->depth = document_.depth;
    desc->bounds = document_.bounds;
    desc->mergedCompositeChannels = head;
    desc->mergedTransparency = transparency;
    desc->selection = selection;
    desc->iCCprofileData = profile;
    // sizeField overrides the true size and does not depend on the pointer: 100 bytes with a
    // sizeField of 40 are announced as 40, and a null pointer can come with a size above 0.
    desc->iCCprofileSize = icc.sizeField.value_or(static_cast<std::int32_t>(icc.bytes.size()));
}

// The record: the untouched pattern, the sentinels where the module may
// write, and the host's pointers as the shape says.
void SimulatedHost::buildRecord() {
    Structures& s = *structures_;
    auto* parameters = s.descriptorParameters.as<PIDescriptorParameters>();
    parameters->descriptorParametersVersion = 0;
    parameters->playInfo = 0;
    parameters->recordInfo = 0;
    // NullDescriptor keeps the parameter block and empties its handle, while Null, further down,
    // takes the whole block from the record. Otherwise the handle is the token that
    // handleToDescriptor() compares with.
    parameters->descriptor = shape_.descriptorParameters == RecordShape::Parameters::NullDescriptor
                                 ? nullptr
                                 : reinterpret_cast<Handle>(handleToken_.get());

    ExportRecord* r = record();
    // The writable fields by the host's own layout: a wider declaration in
    // host/ must not put the sentinel over the padding after its field.
    unsigned char* bytes = s.record.bytes();
    recordLayout::put(bytes, recordLayout::maxData, sentinel::maxData);
    recordLayout::put(bytes, recordLayout::theRect, sentinel::theRect);
    recordLayout::put(bytes, recordLayout::dirty, sentinel::dirty);
    recordLayout::put(bytes, recordLayout::pluginUsing32BitCoordinates, sentinel::pluginUsing32BitCoordinates);
    recordLayout::put(bytes, recordLayout::theRect32, sentinel::theRect32);
    r->descriptorParameters = shape_.descriptorParameters == RecordShape::Parameters::Null ? nullptr : parameters;
    r->errorString = shape_.errorString ? reinterpret_cast<Str255*>(s.errorString.bytes()) : nullptr;
    // Null removes the table itself; for NullReadPixels the table stays and buildTables() has
    // already cleared its slot.
    r->channelPortProcs =
        shape_.channelPortProcs == RecordShape::Ports::Null ? nullptr : s.channelPortProcs.as<ChannelPortProcs>();
    r->documentInfo = shape_.documentInfo ? s.documentDesc.as<ReadImageDocumentDesc>() : nullptr;
    r->sSPBasic = shape_.sSPBasic ? s.basicSuite.as<SPBasicSuite>() : nullptr;
}

} // namespace simhost
