#include "simhost/SimulatedHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

bool sameRect(const VRect& a, const VRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

template <class T>
void store(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

} // namespace

// The plain C entry points of the host's function tables. Each finds the
// active host and hands the call to it; nothing thrown inside the host
// crosses into the module.
struct HostCallbacks {
    template <class Result, class Body>
    static Result guarded(Body body) {
        SimulatedHost* host = activeHost;
        if (host == nullptr) {
            std::fputs("simhost: a host function was called outside SimulatedHost::run\n", stderr);
            std::abort();
        }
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
    static std::int32_t convert8(std::int16_t source, std::int16_t target, void* colors, std::int16_t count) {
        return guarded<std::int32_t>([&](SimulatedHost& h) { return h.convert8(source, target, colors, count); });
    }
};

SimulatedHost::SimulatedHost() : SimulatedHost(Document{}, Request{}) {}

SimulatedHost::SimulatedHost(Document document, Request request)
    : document_(std::move(document)), request_(std::move(request)), handleToken_(std::make_unique<std::uint8_t>(0)) {
    basicSuite_ = SPBasicSuite{&HostCallbacks::acquireSuite, &HostCallbacks::releaseSuite};
    descriptorProcs_ = PSActionDescriptorProcs{&HostCallbacks::handleToDescriptor, &HostCallbacks::hasKey,
                                               &HostCallbacks::getBoolean,         &HostCallbacks::getInteger,
                                               &HostCallbacks::getStringLength,    &HostCallbacks::getString,
                                               &HostCallbacks::freeDescriptor};
    colorSuite_ = PSColorSpaceSuite1{&HostCallbacks::convert8};
    colorSuiteWithoutConvert_ = PSColorSpaceSuite1{nullptr};
}

SimulatedHost::~SimulatedHost() = default;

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

void SimulatedHost::buildRecord() {
    channelNodes_.clear();
    ports_.clear();
    const auto addNode = [this](const Channel& channel, ChannelRef ref) {
        ports_.push_back(Port{ref, &channel});
        PIChannelPort port = channel.hasPort ? reinterpret_cast<PIChannelPort>(&ports_.back()) : nullptr;
        channelNodes_.push_back(ReadChannelDesc{nullptr, port, channel.type});
        return &channelNodes_.back();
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

    const IccProfile& icc = document_.icc;
    const void* profile = nullptr;
    if (!icc.nullPointer) {
        profile = icc.bytes.empty() ? static_cast<const void*>(emptyProfile_.data()) : icc.bytes.data();
    }
    documentDesc_ = ReadImageDocumentDesc{document_.imageMode,
                                          document_.depth,
                                          document_.bounds,
                                          head,
                                          transparency,
                                          selection,
                                          profile,
                                          icc.sizeField.value_or(static_cast<std::int32_t>(icc.bytes.size()))};

    descriptorParameters_.descriptor = shape_.descriptorParameters == RecordShape::Parameters::NullDescriptor
                                           ? nullptr
                                           : reinterpret_cast<Handle>(handleToken_.get());
    std::fill(std::begin(errorBuffer_), std::end(errorBuffer_), sentinel::errorStringByte);
    channelPortProcs_.readPixelsProc =
        shape_.channelPortProcs == RecordShape::Ports::NullReadPixels ? nullptr : &HostCallbacks::readPixels;
    runDescriptor_ = request_.descriptor();

    record_ = ExportRecord{};
    record_.maxData = sentinel::maxData;
    record_.theRect = sentinel::theRect;
    record_.dirty = sentinel::dirty;
    record_.descriptorParameters =
        shape_.descriptorParameters == RecordShape::Parameters::Null ? nullptr : &descriptorParameters_;
    record_.errorString = shape_.errorString ? &errorBuffer_ : nullptr;
    record_.channelPortProcs = shape_.channelPortProcs == RecordShape::Ports::Null ? nullptr : &channelPortProcs_;
    record_.documentInfo = shape_.documentInfo ? &documentDesc_ : nullptr;
    record_.sSPBasic = shape_.sSPBasic ? &basicSuite_ : nullptr;
    record_.PluginUsing32BitCoordinates = sentinel::pluginUsing32BitCoordinates;
    record_.theRect32 = sentinel::theRect32;
    if (editRecord_) {
        editRecord_(record_);
    }
}

RunReport SimulatedHost::run(PluginMainProc pluginMain, std::int16_t selector) {
    if (pluginMain == nullptr) {
        throw std::invalid_argument("SimulatedHost::run needs an entry point");
    }
    resetRun();
    buildRecord();

    // What the module may read but must not write, as it was before the call.
    const ExportRecord recordBefore = record_;
    const ReadImageDocumentDesc documentBefore = documentDesc_;
    const std::vector<ReadChannelDesc> nodesBefore(channelNodes_.begin(), channelNodes_.end());
    const Handle handleBefore = descriptorParameters_.descriptor;
    const auto readPixelsBefore = channelPortProcs_.readPixelsProc;

    RunReport report;
    std::intptr_t data = sentinel::data;
    std::int16_t result = sentinel::result;
    {
        const ActiveHostScope active(this);
        try {
            pluginMain(selector, &record_, &data, &result);
        } catch (...) {
            report.exceptionEscaped = true;
            violationAfterRun("an exception left the entry point");
        }
    }

    report.result = result;
    report.resultWritten = result != sentinel::result;
    report.dataTouched = data != sentinel::data;
    report.record = record_;
    std::copy(std::begin(errorBuffer_), std::end(errorBuffer_), report.errorBuffer.begin());
    report.errorStringTouched = std::any_of(std::begin(errorBuffer_), std::end(errorBuffer_),
                                            [](std::uint8_t b) { return b != sentinel::errorStringByte; });
    if (report.errorStringTouched) {
        report.message.assign(reinterpret_cast<const char*>(&errorBuffer_[1]), errorBuffer_[0]);
    }

    if (record_.descriptorParameters != recordBefore.descriptorParameters ||
        record_.errorString != recordBefore.errorString || record_.channelPortProcs != recordBefore.channelPortProcs ||
        record_.documentInfo != recordBefore.documentInfo || record_.sSPBasic != recordBefore.sSPBasic) {
        violationAfterRun("the module changed a host-written pointer of the ExportRecord");
    }
    const ReadImageDocumentDesc& d = documentDesc_;
    const ReadImageDocumentDesc& b = documentBefore;
    if (d.imageMode != b.imageMode || d.depth != b.depth || !sameRect(d.bounds, b.bounds) ||
        d.mergedCompositeChannels != b.mergedCompositeChannels || d.mergedTransparency != b.mergedTransparency ||
        d.selection != b.selection || d.iCCprofileData != b.iCCprofileData || d.iCCprofileSize != b.iCCprofileSize) {
        violationAfterRun("the module wrote to the ReadImageDocumentDesc");
    }
    for (std::size_t i = 0; i < nodesBefore.size(); ++i) {
        if (channelNodes_[i].next != nodesBefore[i].next || channelNodes_[i].port != nodesBefore[i].port ||
            channelNodes_[i].channelType != nodesBefore[i].channelType) {
            violationAfterRun("the module wrote to a ReadChannelDesc");
            break;
        }
    }
    if (descriptorParameters_.descriptor != handleBefore) {
        violationAfterRun("the module wrote to PIDescriptorParameters");
    }
    if (channelPortProcs_.readPixelsProc != readPixelsBefore ||
        basicSuite_.AcquireSuite != &HostCallbacks::acquireSuite ||
        basicSuite_.ReleaseSuite != &HostCallbacks::releaseSuite ||
        descriptorProcs_.HandleToDescriptor != &HostCallbacks::handleToDescriptor ||
        descriptorProcs_.Free != &HostCallbacks::freeDescriptor || colorSuite_.Convert8 != &HostCallbacks::convert8) {
        violationAfterRun("the module wrote to a host function table");
    }
    return report;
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
        *suite = &descriptorProcs_;
    } else if (id.first == kPSColorSpaceSuiteName && version == kPSColorSpaceSuiteVersion) {
        switch (colorOffer_) {
        case ColorSuiteOffer::Available: *suite = &colorSuite_; break;
        case ColorSuiteOffer::Absent: return finish(call, colorSuiteRefusal_);
        case ColorSuiteOffer::NullPointer: *suite = nullptr; break;
        case ColorSuiteOffer::NullConvert8: *suite = &colorSuiteWithoutConvert_; break;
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

std::int32_t SimulatedHost::convert8(std::int16_t sourceSpace, std::int16_t targetSpace, void* colors,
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
    auto* bytes = static_cast<std::uint8_t*>(colors);
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, 4> colour{};
        std::memcpy(colour.data(), bytes + 4 * i, 4);
        colour = convert8Rule(colour);
        std::memcpy(bytes + 4 * i, colour.data(), 4);
    }
    return finish(call, 0);
}

} // namespace simhost
