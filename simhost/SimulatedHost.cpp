#include "simhost/SimulatedHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "simhost/SlotTraps.h"
#include "simhost/StrayWrites.h"

namespace simhost {

namespace {

thread_local SimulatedHost* activeHost = nullptr;

// Makes `host` the one that the callbacks of this thread reach, for one run.
class ActiveHostScope {
public:
    explicit ActiveHostScope(SimulatedHost* host) {
        if (activeHost != nullptr) {
            throw std::logic_error("SimulatedHost::run called while another run is active on this thread");
        }
        activeHost = host;
    }
    ~ActiveHostScope() { activeHost = nullptr; }
    ActiveHostScope(const ActiveHostScope&) = delete;
    ActiveHostScope& operator=(const ActiveHostScope&) = delete;
};

template <class T>
void store(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

} // namespace

// The plain C entry points of the host's function tables. Each finds the
// active host and hands the call to it; nothing thrown inside the host
// crosses into the module.
struct HostCallbacks {
    // Brackets one call into the host for the test's aroundCall hook.
    class CallBracket {
    public:
        explicit CallBracket(void (*hook)(bool)) : hook_(hook) {
            if (hook_ != nullptr) {
                hook_(true);
            }
        }
        ~CallBracket() {
            if (hook_ != nullptr) {
                hook_(false);
            }
        }
        CallBracket(const CallBracket&) = delete;
        CallBracket& operator=(const CallBracket&) = delete;

    private:
        void (*hook_)(bool);
    };

    static SimulatedHost& running() {
        SimulatedHost* host = activeHost;
        if (host == nullptr) {
            std::fputs("simhost: a host function was called outside SimulatedHost::run\n", stderr);
            std::abort();
        }
        return *host;
    }

    template <class Result, class Body>
    static Result guarded(Body body) {
        SimulatedHost* host = &running();
        const CallBracket bracket(host->aroundCall_);
        try {
            return static_cast<Result>(body(*host));
        } catch (const std::exception& failure) {
            host->violationAfterRun(std::string("simulated host failed inside a call: ") + failure.what());
            return static_cast<Result>(invalidCallResult);
        }
    }

    static std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite) {
        return guarded<std::int32_t>([&](SimulatedHost& h) { return h.acquireSuite(name, version, suite); });
    }
    static std::int32_t releaseSuite(const char* name, std::int32_t version) {
        return guarded<std::int32_t>([&](SimulatedHost& h) { return h.releaseSuite(name, version); });
    }
    static std::int16_t handleToDescriptor(Handle handle, PIActionDescriptor* out) {
        return guarded<std::int16_t>([&](SimulatedHost& h) { return h.handleToDescriptor(handle, out); });
    }
    static std::int16_t hasKey(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
        return guarded<std::int16_t>([&](SimulatedHost& h) { return h.descriptorGet(Operation::HasKey, d, key, out, 0); });
    }
    static std::int16_t getBoolean(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
        return guarded<std::int16_t>(
            [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetBoolean, d, key, out, 0); });
    }
    static std::int16_t getInteger(PIActionDescriptor d, std::uint32_t key, std::int32_t* out) {
        return guarded<std::int16_t>(
            [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetInteger, d, key, out, 0); });
    }
    static std::int16_t getStringLength(PIActionDescriptor d, std::uint32_t key, std::uint32_t* out) {
        return guarded<std::int16_t>(
            [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetStringLength, d, key, out, 0); });
    }
    static std::int16_t getString(PIActionDescriptor d, std::uint32_t key, char* buffer, std::uint32_t maxLength) {
        return guarded<std::int16_t>(
            [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetString, d, key, buffer, maxLength); });
    }
    static std::int16_t freeDescriptor(PIActionDescriptor d) {
        return guarded<std::int16_t>([&](SimulatedHost& h) { return h.freeDescriptor(d); });
    }
    static std::int16_t readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                   const PixelMemoryDesc* destination, VRect* wroteRect) {
        return guarded<std::int16_t>(
            [&](SimulatedHost& h) { return h.readPixels(port, scaling, writeRect, destination, wroteRect); });
    }
    static std::int32_t convert8(std::int16_t source, std::int16_t target, Color8* colors, std::int16_t count) {
        return guarded<std::int32_t>([&](SimulatedHost& h) { return h.convert8(source, target, colors, count); });
    }
    static void trappedSlot(HostTable table, std::size_t slot) {
        SimulatedHost& host = running();
        const CallBracket bracket(host.aroundCall_);
        host.violationAfterRun(std::string("call through slot ") + std::to_string(slot) + " (" +
                               slotName(table, slot) + ") of " + tableName(table) + ", which this host does not serve");
    }
};

void onTrappedSlotCall(HostTable table, std::size_t slot) {
    HostCallbacks::trappedSlot(table, slot);
}

// The structures of one run, each in memory of its own at its full size.
struct SimulatedHost::Structures {
    explicit Structures(StructurePlacement where)
        : placement(where),
          record(structureMemory<ExportRecord>(where, sentinel::untouchedByte)),
          documentDesc(structureMemory<ReadImageDocumentDesc>(where, sentinel::untouchedByte)),
          descriptorParameters(structureMemory<PIDescriptorParameters>(where, sentinel::untouchedByte)),
          errorString(structureMemory<Str255>(where, sentinel::errorStringByte)),
          channelPortProcs(structureMemory<ChannelPortProcs>(where, sentinel::untouchedByte)),
          basicSuite(structureMemory<SPBasicSuite>(where, sentinel::untouchedByte)),
          descriptorSuite(structureMemory<PSActionDescriptorProcs>(where, sentinel::untouchedByte)),
          colorSuite(structureMemory<PSColorSpaceSuite1>(where, sentinel::untouchedByte)),
          colorSuiteWithoutConvert(structureMemory<PSColorSpaceSuite1>(where, sentinel::untouchedByte)) {}

    StructurePlacement placement;
    StructureMemory record;
    StructureMemory documentDesc;
    StructureMemory descriptorParameters;
    StructureMemory errorString;
    StructureMemory channelPortProcs;
    StructureMemory basicSuite;
    StructureMemory descriptorSuite;
    StructureMemory colorSuite;
    StructureMemory colorSuiteWithoutConvert; // for ColorSuiteOffer::NullConvert8
    std::vector<StructureMemory> channelNodes; // in the order they were made
    // Every watched structure's bytes before the call; the error string apart,
    // since a failing start call may write it.
    WriteWatch watch;
    WriteWatch errorStringWatch;
};

SimulatedHost::SimulatedHost() : SimulatedHost(Document{}, Request{}) {}

SimulatedHost::SimulatedHost(Document document, Request request)
    : document_(std::move(document)), request_(std::move(request)), handleToken_(std::make_unique<std::uint8_t>(0)) {}

SimulatedHost::~SimulatedHost() = default;

void SimulatedHost::offerDescriptorSuite(DescriptorSuiteOffer offer, Operation nullSlot) {
    descriptorOffer_ = offer;
    descriptorNullSlot_ = nullSlot;
}

void SimulatedHost::offerColorSuite(ColorSuiteOffer offer, std::int32_t code) {
    colorOffer_ = offer;
    colorSuiteRefusal_ = code;
}

void SimulatedHost::failCallAt(std::size_t index, std::optional<std::int32_t> code) {
    failAt_[index] = code;
}

void SimulatedHost::clearFaults() {
    descriptorFaults_.clear();
    readFaults_.clear();
    convertFaults_.clear();
    failAt_.clear();
}

// --- running -------------------------------------------------------------------

void SimulatedHost::resetRun() {
    log_.clear();
    violations_.clear();
    acquired_.clear();
    descriptors_.clear();
    descriptorsMade_ = 0;
    descriptorsFreed_ = 0;
    readCount_ = 0;
    convertCount_ = 0;
    for (CountedFault& counted : descriptorFaults_) {
        counted.matches = 0;
    }
}

ExportRecord* SimulatedHost::record() const {
    return structures_->record.as<ExportRecord>();
}

void SimulatedHost::buildStructures() {
    structures_.reset(); // the previous run's memory goes before the next is made
    ports_.clear();
    structures_ = std::make_unique<Structures>(shape_.placement);
    buildTables();
    buildDocument();
    buildRecord();
    runDescriptor_ = request_.descriptor();
}

// Every slot a trap, then the slots this host serves.
void SimulatedHost::buildTables() {
    Structures& s = *structures_;
    auto* basic = s.basicSuite.as<SPBasicSuite>();
    fillWithTraps(*basic);
    basic->AcquireSuite = shape_.suiteAccess == RecordShape::SuiteAccess::NullAcquireSuite ? nullptr
                                                                                           : &HostCallbacks::acquireSuite;
    basic->ReleaseSuite = shape_.suiteAccess == RecordShape::SuiteAccess::NullReleaseSuite ? nullptr
                                                                                           : &HostCallbacks::releaseSuite;

    auto* descriptor = s.descriptorSuite.as<PSActionDescriptorProcs>();
    fillWithTraps(*descriptor);
    descriptor->Free = &HostCallbacks::freeDescriptor;
    descriptor->HasKey = &HostCallbacks::hasKey;
    descriptor->GetInteger = &HostCallbacks::getInteger;
    descriptor->GetStringLength = &HostCallbacks::getStringLength;
    descriptor->GetString = &HostCallbacks::getString;
    descriptor->GetBoolean = &HostCallbacks::getBoolean;
    descriptor->HandleToDescriptor = &HostCallbacks::handleToDescriptor;
    if (descriptorOffer_ == DescriptorSuiteOffer::NullSlot) {
        switch (descriptorNullSlot_) {
        case Operation::Free: descriptor->Free = nullptr; break;
        case Operation::HasKey: descriptor->HasKey = nullptr; break;
        case Operation::GetInteger: descriptor->GetInteger = nullptr; break;
        case Operation::GetStringLength: descriptor->GetStringLength = nullptr; break;
        case Operation::GetString: descriptor->GetString = nullptr; break;
        case Operation::GetBoolean: descriptor->GetBoolean = nullptr; break;
        case Operation::HandleToDescriptor: descriptor->HandleToDescriptor = nullptr; break;
        default: throw std::invalid_argument("offerDescriptorSuite: not an operation of the descriptor suite");
        }
    }

    auto* color = s.colorSuite.as<PSColorSpaceSuite1>();
    fillWithTraps(*color);
    color->Convert8 = &HostCallbacks::convert8;
    auto* colorWithout = s.colorSuiteWithoutConvert.as<PSColorSpaceSuite1>();
    fillWithTraps(*colorWithout);
    colorWithout->Convert8 = nullptr;

    auto* ports = s.channelPortProcs.as<ChannelPortProcs>();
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
        ports_.push_back(Port{ref, &channel});
        s.channelNodes.push_back(structureMemory<ReadChannelDesc>(s.placement, sentinel::untouchedByte));
        auto* node = s.channelNodes.back().as<ReadChannelDesc>();
        node->minVersion = channelDescMinVersion;
        node->maxVersion = channelDescMaxVersion;
        node->next = nullptr;
        node->port = channel.hasPort ? reinterpret_cast<PIChannelPort>(&ports_.back()) : nullptr;
        node->channelType = channel.type;
        return node;
    };

    ReadChannelDesc* head = nullptr;
    if (document_.composite) {
        ReadChannelDesc* previous = nullptr;
        for (std::size_t i = 0; i < document_.composite->size(); ++i) {
            ReadChannelDesc* node = addNode((*document_.composite)[i], ChannelRef::composite(i));
            (previous == nullptr ? head : previous->next) = node;
            previous = node;
        }
    }
    ReadChannelDesc* transparency =
        document_.transparency ? addNode(*document_.transparency, ChannelRef::transparency()) : nullptr;
    ReadChannelDesc* selection = document_.selection ? addNode(*document_.selection, ChannelRef::selection()) : nullptr;

    IccProfile& icc = document_.icc;
    void* profile = nullptr;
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
    parameters->descriptor = shape_.descriptorParameters == RecordShape::Parameters::NullDescriptor
                                 ? nullptr
                                 : reinterpret_cast<Handle>(handleToken_.get());

    ExportRecord* r = record();
    r->maxData = sentinel::maxData;
    r->theRect = sentinel::theRect;
    r->dirty = sentinel::dirty;
    r->PluginUsing32BitCoordinates = sentinel::pluginUsing32BitCoordinates;
    r->theRect32 = sentinel::theRect32;
    r->descriptorParameters =
        shape_.descriptorParameters == RecordShape::Parameters::Null ? nullptr : parameters;
    r->errorString = shape_.errorString ? reinterpret_cast<Str255*>(s.errorString.bytes()) : nullptr;
    r->channelPortProcs =
        shape_.channelPortProcs == RecordShape::Ports::Null ? nullptr : s.channelPortProcs.as<ChannelPortProcs>();
    r->documentInfo = shape_.documentInfo ? s.documentDesc.as<ReadImageDocumentDesc>() : nullptr;
    r->sSPBasic = shape_.sSPBasic ? s.basicSuite.as<SPBasicSuite>() : nullptr;
}

namespace {

// The fields of the record that a call of `selector` may write.
std::vector<FieldSpan> writableRecordFields(std::int16_t selector) {
    const auto field = [](std::size_t offset, std::size_t size, const char* name) { return FieldSpan{offset, size, name}; };
    switch (selector) {
    case exportSelectorPrepare:
        return {field(offsetof(ExportRecord, maxData), sizeof(std::int32_t), "maxData")};
    case exportSelectorStart:
        return {field(offsetof(ExportRecord, theRect), sizeof(Rect), "theRect"),
                field(offsetof(ExportRecord, dirty), sizeof(Boolean), "dirty"),
                field(offsetof(ExportRecord, PluginUsing32BitCoordinates), sizeof(std::int32_t),
                      "PluginUsing32BitCoordinates"),
                field(offsetof(ExportRecord, theRect32), sizeof(VRect), "theRect32")};
    default:
        return {};
    }
}

} // namespace

RunReport SimulatedHost::run(PluginMainProc pluginMain, std::int16_t selector) {
    if (pluginMain == nullptr) {
        throw std::invalid_argument("SimulatedHost::run needs an entry point");
    }
    resetRun();
    buildStructures();

    // Every byte the module may read but not write, as it is before the call.
    Structures& s = *structures_;
    s.watch.watch("ExportRecord", s.record.bytes(), s.record.size(), exportRecordFields(),
                  writableRecordFields(selector));
    s.watch.watch("ReadImageDocumentDesc", s.documentDesc.bytes(), s.documentDesc.size(), documentDescFields());
    for (std::size_t i = 0; i < s.channelNodes.size(); ++i) {
        s.watch.watch("ReadChannelDesc #" + std::to_string(i), s.channelNodes[i].bytes(), s.channelNodes[i].size(),
                      channelDescFields());
    }
    s.watch.watch("PIDescriptorParameters", s.descriptorParameters.bytes(), s.descriptorParameters.size(),
                  descriptorParametersFields());
    s.watch.watch("ChannelPortProcs", s.channelPortProcs.bytes(), s.channelPortProcs.size(), channelPortProcsFields());
    s.watch.watch("SPBasicSuite", s.basicSuite.bytes(), s.basicSuite.size(), basicSuiteFields());
    s.watch.watch("PSActionDescriptorProcs", s.descriptorSuite.bytes(), s.descriptorSuite.size(),
                  descriptorSuiteFields());
    s.watch.watch("PSColorSpaceSuite1", s.colorSuite.bytes(), s.colorSuite.size(), colorSpaceSuiteFields());
    s.watch.watch("PSColorSpaceSuite1 (without Convert8)", s.colorSuiteWithoutConvert.bytes(),
                  s.colorSuiteWithoutConvert.size(), colorSpaceSuiteFields());
    s.errorStringWatch.watch("errorString buffer", s.errorString.bytes(), s.errorString.size(), errorStringFields());

    RunReport report;
    std::intptr_t data = sentinel::data;
    std::int16_t result = sentinel::result;
    {
        const ActiveHostScope active(this);
        try {
            pluginMain(selector, record(), &data, &result);
        } catch (...) {
            report.exceptionEscaped = true;
            violationAfterRun("an exception left the entry point");
        }
    }

    report.result = result;
    report.resultWritten = result != sentinel::result;
    report.dataTouched = data != sentinel::data;
    report.record = *record();
    const unsigned char* errorBuffer = s.errorString.bytes();
    std::copy(errorBuffer, errorBuffer + report.errorBuffer.size(), report.errorBuffer.begin());
    report.errorStringTouched = std::any_of(report.errorBuffer.begin(), report.errorBuffer.end(),
                                            [](std::uint8_t b) { return b != sentinel::errorStringByte; });
    if (report.errorStringTouched) {
        report.message.assign(reinterpret_cast<const char*>(&errorBuffer[1]), errorBuffer[0]);
    }
    checkWrites(selector, result);
    return report;
}

// A stray write anywhere is a broken contract; so is an error string written
// by a call that did not fail.
void SimulatedHost::checkWrites(std::int16_t selector, std::int16_t result) {
    const Structures& s = *structures_;
    for (const std::string& stray : s.watch.strayWrites()) {
        violationAfterRun("the module wrote " + stray + ", which it may not write in this call");
    }
    if (selector != exportSelectorStart || result == noErr) {
        for (const std::string& stray : s.errorStringWatch.strayWrites()) {
            violationAfterRun("the module wrote the " + stray + " in a call that did not fail");
        }
    }
}

// --- accounting ---------------------------------------------------------------------

std::map<std::pair<std::string, std::int32_t>, int> SimulatedHost::outstandingSuites() const {
    std::map<std::pair<std::string, std::int32_t>, int> held;
    for (const auto& [suite, count] : acquired_) {
        if (count != 0) {
            held.emplace(suite, count);
        }
    }
    return held;
}

int SimulatedHost::outstanding(const std::string& name, std::int32_t version) const {
    const auto found = acquired_.find({name, version});
    return found == acquired_.end() ? 0 : found->second;
}

bool SimulatedHost::balanced() const {
    return outstandingSuites().empty() && descriptorsMade_ == descriptorsFreed_;
}

std::string SimulatedHost::describe() const {
    std::string text = "\nsimulated host after the run:\n";
    for (const Violation& v : violations_) {
        text += "  violation: " + v.describe() + "\n";
    }
    for (const auto& [suite, count] : outstandingSuites()) {
        text += "  still held: \"" + suite.first + "\" version " + std::to_string(suite.second) + " x" +
                std::to_string(count) + "\n";
    }
    for (const DescriptorState& state : descriptors_) {
        if (state.live) {
            text += "  never freed: descriptor " + std::to_string(state.number) + "\n";
        }
    }
    text += "  calls:\n" + log_.describe();
    return text;
}

std::optional<std::int32_t> SimulatedHost::injectedFor(std::size_t index, Operation operation) const {
    const auto found = failAt_.find(index);
    if (found == failAt_.end()) {
        return std::nullopt;
    }
    return found->second.value_or(defaultFailureCode(operation));
}

void SimulatedHost::violation(std::size_t callIndex, const Call&, std::string contract) {
    violations_.push_back(Violation{callIndex, std::move(contract), {}});
}

void SimulatedHost::violationAfterRun(std::string contract) {
    violations_.push_back(Violation{Violation::noCall, std::move(contract), {}});
}

std::int32_t SimulatedHost::finish(Call& call, std::int32_t result) {
    call.result = hasShortResult(call.operation) ? static_cast<std::int16_t>(result) : result;
    const std::size_t index = log_.size();
    for (Violation& v : violations_) {
        if (v.callIndex == index && v.call.empty()) {
            v.call = call.describe();
        }
    }
    log_.append(call);
    return call.result;
}

bool SimulatedHost::holds(const char* name, std::int32_t version) const {
    return outstanding(name, version) > 0;
}

const SimulatedHost::Port* SimulatedHost::findPort(PIChannelPort port) const {
    for (const Port& candidate : ports_) {
        if (reinterpret_cast<PIChannelPort>(const_cast<Port*>(&candidate)) == port) {
            return &candidate;
        }
    }
    return nullptr;
}

SimulatedHost::DescriptorState* SimulatedHost::findDescriptor(PIActionDescriptor descriptor) {
    for (DescriptorState& candidate : descriptors_) {
        if (reinterpret_cast<PIActionDescriptor>(&candidate) == descriptor) {
            return &candidate;
        }
    }
    return nullptr;
}

const DescriptorFault* SimulatedHost::matchDescriptorFault(Operation operation, std::uint32_t key) {
    const DescriptorFault* applies = nullptr;
    for (CountedFault& counted : descriptorFaults_) {
        const DescriptorFault& fault = counted.fault;
        if (fault.operation != operation || (fault.key && *fault.key != key)) {
            continue;
        }
        ++counted.matches;
        if (applies == nullptr && (fault.nth == 0 || fault.nth == counted.matches)) {
            applies = &fault;
        }
    }
    return applies;
}

// --- SPBasicSuite ---------------------------------------------------------------------

std::int32_t SimulatedHost::acquireSuite(const char* name, std::int32_t version, const void** suite) {
    Call call;
    call.operation = Operation::AcquireSuite;
    call.suiteName = name != nullptr ? name : "";
    call.suiteVersion = version;
    const std::size_t index = nextIndex();
    if (const auto code = injectedFor(index, call.operation)) {
        call.injected = true;
        return finish(call, *code);
    }
    if (name == nullptr || suite == nullptr) {
        violation(index, call, "AcquireSuite with a null name or a null suite pointer");
        return finish(call, invalidCallResult);
    }
    const std::pair<std::string, std::int32_t> id{name, version};
    if (id.first == kPSActionDescriptorSuiteName && version == kPSActionDescriptorSuiteVersion) {
        if (descriptorSuiteRefusal_) {
            return finish(call, *descriptorSuiteRefusal_);
        }
        *suite = descriptorOffer_ == DescriptorSuiteOffer::NullPointer
                     ? nullptr
                     : structures_->descriptorSuite.as<PSActionDescriptorProcs>();
    } else if (id.first == kPSColorSpaceSuiteName && version == kPSColorSpaceSuiteVersion) {
        switch (colorOffer_) {
        case ColorSuiteOffer::Available: *suite = structures_->colorSuite.as<PSColorSpaceSuite1>(); break;
        case ColorSuiteOffer::Absent: return finish(call, colorSuiteRefusal_);
        case ColorSuiteOffer::NullPointer: *suite = nullptr; break;
        case ColorSuiteOffer::NullConvert8:
            *suite = structures_->colorSuiteWithoutConvert.as<PSColorSpaceSuite1>();
            break;
        }
    } else {
        return finish(call, suiteNotFoundResult);
    }
    ++acquired_[id];
    return finish(call, 0);
}

std::int32_t SimulatedHost::releaseSuite(const char* name, std::int32_t version) {
    Call call;
    call.operation = Operation::ReleaseSuite;
    call.suiteName = name != nullptr ? name : "";
    call.suiteVersion = version;
    const std::size_t index = nextIndex();
    const auto injected = injectedFor(index, call.operation);
    if (name == nullptr) {
        violation(index, call, "ReleaseSuite with a null name");
        return finish(call, injected.value_or(invalidCallResult));
    }
    const auto held = acquired_.find({name, version});
    if (held == acquired_.end() || held->second <= 0) {
        violation(index, call, "ReleaseSuite of a suite that is not held");
        call.injected = injected.has_value();
        return finish(call, injected.value_or(invalidCallResult));
    }
    --held->second;
    call.injected = injected.has_value();
    return finish(call, injected.value_or(0));
}

// --- action descriptor suite ---------------------------------------------------------------

std::int16_t SimulatedHost::handleToDescriptor(Handle handle, PIActionDescriptor* out) {
    Call call;
    call.operation = Operation::HandleToDescriptor;
    const std::size_t index = nextIndex();
    if (const auto code = injectedFor(index, call.operation)) {
        call.injected = true;
        return static_cast<std::int16_t>(finish(call, *code));
    }
    if (!holds(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion)) {
        violation(index, call, "descriptor suite used while it is not held");
    }
    if (out == nullptr) {
        violation(index, call, "HandleToDescriptor with a null out pointer");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (handle == nullptr || handle != reinterpret_cast<Handle>(handleToken_.get())) {
        violation(index, call, "HandleToDescriptor of a handle this host did not pass");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (const DescriptorFault* fault = matchDescriptorFault(call.operation, 0)) {
        if (fault->result != 0 || fault->storeNothing) {
            return static_cast<std::int16_t>(finish(call, fault->result));
        }
    }
    descriptors_.push_back(DescriptorState{++descriptorsMade_, true});
    *out = reinterpret_cast<PIActionDescriptor>(&descriptors_.back());
    call.descriptor = descriptors_.back().number;
    call.stored = true;
    return static_cast<std::int16_t>(finish(call, 0));
}

std::int16_t SimulatedHost::descriptorGet(Operation operation, PIActionDescriptor descriptor, std::uint32_t key,
                                          void* out, std::uint32_t maxLength) {
    Call call;
    call.operation = operation;
    call.key = key;
    call.maxLength = maxLength;
    const std::size_t index = nextIndex();
    DescriptorState* state = findDescriptor(descriptor);
    call.descriptor = state != nullptr ? state->number : 0;
    if (const auto code = injectedFor(index, operation)) {
        call.injected = true;
        return static_cast<std::int16_t>(finish(call, *code));
    }
    if (!holds(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion)) {
        violation(index, call, "descriptor suite used while it is not held");
    }
    if (state == nullptr) {
        violation(index, call, "a descriptor this host never made");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (!state->live) {
        violation(index, call, "use of a descriptor after Free");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (out == nullptr && !(operation == Operation::GetString && maxLength == 0)) {
        violation(index, call, "null out pointer");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }

    // The true answer.
    const auto found = runDescriptor_.find(key);
    const DescriptorValue* value = found == runDescriptor_.end() ? nullptr : &found->second;
    std::int16_t result = 0;
    bool haveValue = false;
    std::int64_t number = 0;
    std::string text;
    const auto expect = [&](DescriptorValue::Kind kind) {
        if (value == nullptr) {
            result = keyMissingResult;
        } else if (value->kind != kind) {
            result = wrongKindResult;
        } else {
            haveValue = true;
        }
    };
    switch (operation) {
    case Operation::HasKey:
        haveValue = true;
        number = value != nullptr ? 1 : 0;
        break;
    case Operation::GetBoolean:
        expect(DescriptorValue::Kind::Boolean);
        number = haveValue ? value->boolean : 0;
        break;
    case Operation::GetInteger:
        expect(DescriptorValue::Kind::Integer);
        number = haveValue ? value->integer : 0;
        break;
    case Operation::GetStringLength:
        expect(DescriptorValue::Kind::String);
        number = haveValue ? static_cast<std::int64_t>(value->text.size()) : 0;
        break;
    case Operation::GetString:
        expect(DescriptorValue::Kind::String);
        text = haveValue ? value->text : std::string{};
        break;
    default:
        break;
    }

    // A fault replaces the answer.
    if (const DescriptorFault* fault = matchDescriptorFault(operation, key)) {
        result = fault->result;
        if (fault->result != 0 || fault->storeNothing) {
            haveValue = false;
        } else if (fault->storeValue) {
            haveValue = true;
            number = *fault->storeValue;
        } else if (fault->deliverText) {
            haveValue = true;
            text = *fault->deliverText;
        }
    }

    if (result == 0 && haveValue) {
        call.stored = true;
        call.storedValue = number;
        switch (operation) {
        case Operation::HasKey:
        case Operation::GetBoolean: store(out, static_cast<::Boolean>(number)); break;
        case Operation::GetInteger: store(out, static_cast<std::int32_t>(number)); break;
        case Operation::GetStringLength: store(out, static_cast<std::uint32_t>(number)); break;
        case Operation::GetString:
            if (maxLength == 0) {
                call.stored = false;
            } else {
                const std::size_t copied = std::min<std::size_t>(text.size(), maxLength - 1u);
                char* buffer = static_cast<char*>(out);
                std::memcpy(buffer, text.data(), copied);
                buffer[copied] = '\0';
                call.storedText.assign(buffer, copied + 1);
                call.storedValue = static_cast<std::int64_t>(copied);
            }
            break;
        default: break;
        }
    }
    return static_cast<std::int16_t>(finish(call, result));
}

std::int16_t SimulatedHost::freeDescriptor(PIActionDescriptor descriptor) {
    Call call;
    call.operation = Operation::Free;
    const std::size_t index = nextIndex();
    DescriptorState* state = findDescriptor(descriptor);
    call.descriptor = state != nullptr ? state->number : 0;
    const auto injected = injectedFor(index, call.operation);
    call.injected = injected.has_value();
    if (!holds(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion)) {
        violation(index, call, "descriptor suite used while it is not held");
    }
    if (state == nullptr) {
        violation(index, call, "Free of a descriptor this host never made");
        return static_cast<std::int16_t>(finish(call, injected.value_or(invalidCallResult)));
    }
    if (!state->live) {
        violation(index, call, "Free of a descriptor already freed");
        return static_cast<std::int16_t>(finish(call, injected.value_or(invalidCallResult)));
    }
    state->live = false;
    ++descriptorsFreed_;
    std::int32_t result = injected.value_or(0);
    if (const DescriptorFault* fault = matchDescriptorFault(call.operation, 0); fault != nullptr && !injected) {
        result = fault->result;
    }
    return static_cast<std::int16_t>(finish(call, result));
}

// --- channel ports ---------------------------------------------------------------------------

std::int16_t SimulatedHost::readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                       const PixelMemoryDesc* destination, VRect* wroteRect) {
    Call call;
    call.operation = Operation::ReadPixels;
    if (scaling != nullptr) {
        call.scaling = *scaling;
    }
    if (writeRect != nullptr) {
        call.writeRect = *writeRect;
    }
    if (destination != nullptr) {
        call.memory = *destination;
    }
    const std::size_t index = nextIndex();
    ++readCount_;
    const Port* known = findPort(port);
    if (known != nullptr) {
        call.knownPort = true;
        call.channel = known->channel;
        call.channelType = known->source->type;
    }
    if (const auto code = injectedFor(index, call.operation)) {
        call.injected = true;
        return static_cast<std::int16_t>(finish(call, *code));
    }
    if (port == nullptr || known == nullptr) {
        violation(index, call, port == nullptr ? "ReadPixels of a null port" : "ReadPixels of a port this host never gave");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (scaling == nullptr || writeRect == nullptr || destination == nullptr || wroteRect == nullptr) {
        violation(index, call, "ReadPixels with a null scaling, writeRect, destination or wroteRect");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (const auto broken = checkReadRequest(document_.bounds, *scaling, *writeRect, *destination)) {
        violation(index, call, *broken);
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }
    if (known->source->samples.size() != document_.area()) {
        violation(index, call, "the channel holds no samples for the document bounds (document built without them)");
        return static_cast<std::int16_t>(finish(call, invalidCallResult));
    }

    VRect written = *writeRect;
    for (const ReadFault& fault : readFaults_) {
        if ((fault.nth && *fault.nth != readCount_) || (fault.channel && !(*fault.channel == known->channel))) {
            continue;
        }
        if (fault.result != 0) {
            call.injected = true;
            return static_cast<std::int16_t>(finish(call, fault.result));
        }
        if (fault.onlyRows) {
            written.bottom = static_cast<std::int32_t>(
                std::min<std::int64_t>(written.bottom, std::int64_t{written.top} + std::max(0, *fault.onlyRows)));
        }
        if (fault.onlyRect) {
            written = intersect(written, *fault.onlyRect);
        }
        call.injected = true;
        break;
    }
    if (isEmpty(written)) {
        written = VRect{writeRect->top, writeRect->left, writeRect->top, writeRect->left};
    } else {
        writeChannelSamples(document_, *known->source, *scaling, written, *destination);
    }
    *wroteRect = written;
    call.wroteRect = written;
    return static_cast<std::int16_t>(finish(call, 0));
}

// --- colour-space suite -------------------------------------------------------------------------

std::int32_t SimulatedHost::convert8(std::int16_t sourceSpace, std::int16_t targetSpace, Color8* colors,
                                     std::int16_t count) {
    Call call;
    call.operation = Operation::Convert8;
    call.sourceSpace = sourceSpace;
    call.targetSpace = targetSpace;
    call.colors = colors;
    call.count = count;
    const std::size_t index = nextIndex();
    ++convertCount_;
    if (const auto code = injectedFor(index, call.operation)) {
        call.injected = true;
        return finish(call, *code);
    }
    if (!holds(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion)) {
        violation(index, call, "Convert8 while the colour-space suite is not held");
    }
    if (sourceSpace != plugIncolorServicesCMYKSpace || targetSpace != plugIncolorServicesRGBSpace) {
        violation(index, call, "Convert8 supports only CMYK (2) to RGB (0)");
        return finish(call, invalidCallResult);
    }
    if (count < 1) {
        violation(index, call, "Convert8 count outside 1 to 32767");
        return finish(call, invalidCallResult);
    }
    if (colors == nullptr) {
        violation(index, call, "Convert8 of a null colour array");
        return finish(call, invalidCallResult);
    }
    for (const ConvertFault& fault : convertFaults_) {
        if (fault.nth == 0 || fault.nth == convertCount_) {
            call.injected = true;
            return finish(call, fault.result);
        }
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(colors);
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, 4> colour{};
        std::memcpy(colour.data(), bytes + 4 * i, 4);
        colour = convert8Rule(colour);
        std::memcpy(bytes + 4 * i, colour.data(), 4);
    }
    return finish(call, 0);
}

} // namespace simhost
