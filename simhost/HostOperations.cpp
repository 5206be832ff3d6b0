// The operations behind the host's function tables. Every call opens a
// CallScope, which logs it with its arguments and its result, numbers it,
// records the contracts it breaks and finds the fault that applies to it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "simhost/HostInternals.h"

namespace simhost {

namespace {

// The host whose run is in progress on this thread. The C entry points receive no context
// argument, so this is how they find their host. Being thread_local, it lets separate threads each
// run a host of their own, and a call arriving on a thread with no run finds null here.
thread_local SimulatedHost* activeHost = nullptr;

template <class T>
void store(void* out, T value) {
    // Copies exactly sizeof(T) bytes and asks no alignment of `out`. The caller's choice of T
    // therefore decides how much of the module's memory is overwritten, so it must match the type
    // behind the pointer.
    std::memcpy(out, &value, sizeof value);
}

SimulatedHost& runningHost() {
    SimulatedHost* host = activeHost;
    // Aborts instead of throwing: callers reach this before any try block, and there is no host in
    // which a violation could be recorded.
    if (host == nullptr) {
        std::fputs("simhost: a host function was called outside SimulatedHost::run\n", stderr);
        std::abort();
    }
    return *host;
}

} // namespace

ActiveHostScope::ActiveHostScope(SimulatedHost* host) {
    // A nested run on the same thread is refused before activeHost is changed. Since the
    // constructor throws, no destructor runs for this object, and the outer run keeps its host.
    if (activeHost != nullptr) {
        throw std::logic_error("SimulatedHost::run called while another run is active on this thread");
    }
    activeHost = host;
}

ActiveHostScope::~ActiveHostScope() {
    activeHost = nullptr;
}

// One call into the host while it is served: its log entry, its index in
// the log, the contracts it breaks and the fault that applies to it.
class SimulatedHost::CallScope {
public:
    // The index is taken before the entry exists. It equals the entry's final position because
    // each operation serves one call and appends it once, in finish(). A path that returned
    // without finish() would leave the call out of the log, and the next call would take the same
    // index.
    CallScope(SimulatedHost& host, Operation operation) : host_(host), index_(host.log_.size()) {
        call_.operation = operation;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    Call& call() { return call_; }

    // Records that this call broke `contract`.
    void violation(std::string contract) { host_.violations_.push_back(Violation{index_, std::move(contract), {}}); }
    // A violation unless the suite that this call belongs to is held.
    void requireHeld(const char* name, std::int32_t version, const char* what) {
        // Records the violation but does not stop the call: the operation carries on and may still
        // succeed, or may be refused for a second reason, so one call can leave more than one
        // violation.
        if (!host_.holds(name, version)) {
            violation(std::string(what) + " used while it is not held");
        }
    }
    // The fault that applies to this call, or null; every fault it matches counts it.
    const Fault* fault(const CallTarget& target) {
        // Operations ask for the fault after checking their arguments, so a call refused by those
        // checks is never matched against the faults. `injected` is set even when the fault's
        // result is 0, since such a fault can still change what is stored.
        const Fault* applies = host_.matchFault(call_.operation, target);
        call_.injected = applies != nullptr;
        return applies;
    }
    // Logs the call with `result` and returns it, narrowed to the operation's width.
    std::int32_t finish(std::int32_t result) {
        // The narrowed value is both logged and returned, so the log shows what the module
        // receives. For an operation with a 16-bit result, 70000 becomes 70000 - 65536 = 4464.
        call_.result = hasShortResult(call_.operation) ? static_cast<std::int16_t>(result) : result;
        // Violations recorded during the call have an empty `call`, because the result was not
        // known yet. They get their description here, once call_.result is set; the index test
        // leaves the entries of other calls alone.
        for (Violation& v : host_.violations_) {
            if (v.callIndex == index_ && v.call.empty()) {
                v.call = call_.describe();
            }
        }
        host_.log_.append(call_);
        return call_.result;
    }
    // finish() of a call refused as invalid, with the broken contract.
    std::int32_t refuse(std::string contract) {
        violation(std::move(contract));
        return finish(invalidCallResult);
    }

private:
    SimulatedHost& host_;
    std::size_t index_;
    Call call_;
};

// --- the C entry points -------------------------------------------------------------

namespace {

// Brackets one call into the host for the test's aroundCall hook.
class CallBracket {
public:
    explicit CallBracket(void (*hook)(bool)) : hook_(hook) {
        // The hook is copied from the host when the bracket is built, so the entering and leaving
        // notices of one call go to the same function.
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

} // namespace

// Common path of the entry points that return a result: find the host, open the bracket, run the
// operation. An exception derived from std::exception is turned into a violation and
// invalidCallResult, so it does not unwind through the module's frames.
template <class Result, class Body>
Result HostCallbacks::guarded(Body body) {
    SimulatedHost& host = runningHost();
    // Declared outside the try so that it outlives the handler: the strings built for a failure
    // are still inside the bracket, and the hook gets its closing call after them.
    const CallBracket bracket(host.aroundCall_);
    try {
        return static_cast<Result>(body(host));
    } catch (const std::exception& failure) {
        host.violationAfterRun(std::string("simulated host failed inside a call: ") + failure.what());
        return static_cast<Result>(invalidCallResult);
    }
}

// The entry points here hold no logic of their own. Each forwards its arguments to the
// SimulatedHost operation, and the template argument of guarded() must match the declared result
// width.
std::int32_t HostCallbacks::acquireSuite(const char* name, std::int32_t version, const void** suite) {
    return guarded<std::int32_t>([&](SimulatedHost& h) { return h.acquireSuite(name, version, suite); });
}
std::int32_t HostCallbacks::releaseSuite(const char* name, std::int32_t version) {
    return guarded<std::int32_t>([&](SimulatedHost& h) { return h.releaseSuite(name, version); });
}
std::int16_t HostCallbacks::handleToDescriptor(Handle handle, PIActionDescriptor* out) {
    return guarded<std::int16_t>([&](SimulatedHost& h) { return h.handleToDescriptor(handle, out); });
}
std::int16_t HostCallbacks::hasKey(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
    // The five getters share descriptorGet(), told apart by the Operation. Only getString has a
    // buffer size to pass; the others pass 0, which is logged as maxLength and otherwise ignored
    // for them.
    return guarded<std::int16_t>([&](SimulatedHost& h) { return h.descriptorGet(Operation::HasKey, d, key, out, 0); });
}
std::int16_t HostCallbacks::getBoolean(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
    return guarded<std::int16_t>(
        [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetBoolean, d, key, out, 0); });
}
std::int16_t HostCallbacks::getInteger(PIActionDescriptor d, std::uint32_t key, std::int32_t* out) {
    return guarded<std::int16_t>(
        [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetInteger, d, key, out, 0); });
}
std::int16_t HostCallbacks::getStringLength(PIActionDescriptor d, std::uint32_t key, std::uint32_t* out) {
    return guarded<std::int16_t>(
        [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetStringLength, d, key, out, 0); });
}
std::int16_t HostCallbacks::getString(PIActionDescriptor d, std::uint32_t key, char* buffer, std::uint32_t maxLength) {
    return guarded<std::int16_t>(
        [&](SimulatedHost& h) { return h.descriptorGet(Operation::GetString, d, key, buffer, maxLength); });
}
std::int16_t HostCallbacks::freeDescriptor(PIActionDescriptor d) {
    return guarded<std::int16_t>([&](SimulatedHost& h) { return h.freeDescriptor(d); });
}
std::int16_t HostCallbacks::readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                       const PixelMemoryDesc* destination, VRect* wroteRect) {
    return guarded<std::int16_t>(
        [&](SimulatedHost& h) { return h.readPixels(port, scaling, writeRect, destination, wroteRect); });
}
std::int32_t HostCallbacks::convert8(std::int16_t source, std::int16_t target, Color8* colors, std::int16_t count) {
    return guarded<std::int32_t>([&](SimulatedHost& h) { return h.convert8(source, target, colors, count); });
}
void HostCallbacks::trappedSlot(HostTable table, std::size_t slot) {
    // A trapped slot opens no CallScope: the call gets no log entry and no fault can apply to it.
    // What remains of it is the violation naming the slot and its table.
    SimulatedHost& host = runningHost();
    const CallBracket bracket(host.aroundCall_);
    host.violationAfterRun(std::string("call through slot ") + std::to_string(slot) + " (" + slotName(table, slot) +
                           ") of " + tableName(table) + ", which this host does not serve");
}

void onTrappedSlotCall(HostTable table, std::size_t slot) {
    // Goes through HostCallbacks because that struct is the friend of SimulatedHost; a free
    // function could not reach aroundCall_ or violationAfterRun().
    HostCallbacks::trappedSlot(table, slot);
}

// --- SPBasicSuite ---------------------------------------------------------------------

std::int32_t SimulatedHost::acquireSuite(const char* name, std::int32_t version, const void** suite) {
    CallScope scope(*this, Operation::AcquireSuite);
    // A null name is logged as an empty string, because constructing a std::string from a null
    // pointer is undefined. The refusal below still tests the original pointer.
    scope.call().suiteName = name != nullptr ? name : "";
    scope.call().suiteVersion = version;
    if (name == nullptr || suite == nullptr) {
        return scope.refuse("AcquireSuite with a null name or a null suite pointer");
    }
    // Only a non-zero fault result matters here; it leaves *suite unwritten and the count
    // unchanged. With a result of 0 the configured offer decides what is stored.
    if (const Fault* fault = scope.fault({.suite = std::string(name)}); fault != nullptr && fault->result != 0) {
        return scope.finish(fault->result);
    }
    const std::string id(name);
    // Name and version must both match. A known name with another version falls through to
    // suiteNotFoundResult, which is an ordinary answer and not a violation.
    if (id == kPSActionDescriptorSuiteName && version == kPSActionDescriptorSuiteVersion) {
        *suite = descriptorOffer_ == DescriptorSuiteOffer::NullPointer
                     ? nullptr
                     : structures_->descriptorSuite.as<PSActionDescriptorProcs>();
    } else if (id == kPSColorSpaceSuiteName && version == kPSColorSpaceSuiteVersion) {
        switch (colorOffer_) {
        case ColorSuiteOffer::Available: *suite = structures_->colorSuite.as<PSColorSpaceSuite1>(); break;
        case ColorSuiteOffer::NullPointer: *suite = nullptr; break;
        case ColorSuiteOffer::NullConvert8:
            *suite = structures_->colorSuiteWithoutConvert.as<PSColorSpaceSuite1>();
            break;
        }
    } else {
        return scope.finish(suiteNotFoundResult);
    }
    // Counted for the null-suite offers too: the call returned 0, so the module owes a release
    // even when it was given a null pointer. The map starts a new key at 0, so two acquisitions
    // give 2 and need two releases.
    ++acquired_[{id, version}];
    return scope.finish(0);
}

std::int32_t SimulatedHost::releaseSuite(const char* name, std::int32_t version) {
    CallScope scope(*this, Operation::ReleaseSuite);
    scope.call().suiteName = name != nullptr ? name : "";
    scope.call().suiteVersion = version;
    if (name == nullptr) {
        return scope.refuse("ReleaseSuite with a null name");
    }
    const auto held = acquired_.find({name, version});
    // A released suite keeps its map entry with a count of 0, so finding the key is not enough.
    // After one acquire and one release, a second release finds 0 and is refused.
    if (held == acquired_.end() || held->second <= 0) {
        return scope.refuse("ReleaseSuite of a suite that is not held");
    }
    // Done before the fault is looked up, so a release made to fail still lowers the count, and
    // the module must not release again.
    --held->second; // given back whatever the result
    const Fault* fault = scope.fault({.suite = std::string(name)});
    return scope.finish(fault != nullptr ? fault->result : 0);
}

// --- action descriptor suite ---------------------------------------------------------------

std::int16_t SimulatedHost::handleToDescriptor(Handle handle, PIActionDescriptor* out) {
    CallScope scope(*this, Operation::HandleToDescriptor);
    scope.requireHeld(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, "descriptor suite");
    if (out == nullptr) {
        return static_cast<std::int16_t>(scope.refuse("HandleToDescriptor with a null out pointer"));
    }
    // The handle is an identity, compared by address with the token made for this run; it is never
    // dereferenced here.
    if (handle == nullptr || handle != reinterpret_cast<Handle>(handleToken_.get())) {
        return static_cast<std::int16_t>(scope.refuse("HandleToDescriptor of a handle this host did not pass"));
    }
    // With result 0 and storeNothing the module sees success while *out keeps its earlier value.
    // In both cases no descriptor is made, so none has to be freed.
    if (const Fault* fault = scope.fault({}); fault != nullptr && (fault->result != 0 || fault->storeNothing)) {
        return static_cast<std::int16_t>(scope.finish(fault->result));
    }
    // Each successful call makes a new descriptor, even for the same handle, numbered from 1. Its
    // identity is the address of its entry, which works because push_back on a std::deque does not
    // move existing elements; a std::vector could.
    descriptors_.push_back(DescriptorState{++descriptorsMade_, true});
    *out = reinterpret_cast<PIActionDescriptor>(&descriptors_.back());
    scope.call().descriptor = descriptors_.back().number;
    scope.call().stored = true;
    return static_cast<std::int16_t>(scope.finish(0));
}

namespace {

// What a descriptor getter answers: its result and, when it stores one, the
// number (boolean byte, integer, length) or the text.
struct Answer {
    std::int16_t result = 0;
    bool stores = false;
    std::int64_t number = 0;
    std::string text;
    bool terminated = true; // GetString: a NUL after the text, within maxLength
};

// The true answer of `operation` for a key whose value is `value` (null: absent).
Answer trueAnswer(Operation operation, const DescriptorValue* value) {
    Answer answer;
    // HasKey succeeds for an absent key as well and stores 0 for it, so it must be answered before
    // the missing-key and kind checks.
    if (operation == Operation::HasKey) {
        answer.stores = true;
        answer.number = value != nullptr ? 1 : 0;
        return answer;
    }
    // GetStringLength and GetString both fall to the last branch and want a string.
    const DescriptorValue::Kind wanted = operation == Operation::GetBoolean   ? DescriptorValue::Kind::Boolean
                                         : operation == Operation::GetInteger ? DescriptorValue::Kind::Integer
                                                                              : DescriptorValue::Kind::String;
    if (value == nullptr) {
        answer.result = keyMissingResult;
        return answer;
    }
    // Values are not converted between kinds: GetInteger on a key that holds a boolean gives
    // wrongKindResult and stores nothing.
    if (value->kind != wanted) {
        answer.result = wrongKindResult;
        return answer;
    }
    answer.stores = true;
    switch (operation) {
    case Operation::GetBoolean: answer.number = value->boolean; break;
    case Operation::GetInteger: answer.number = value->integer; break;
    // The length leaves out the terminator: "abc" answers 3, and GetString then needs a maxLength
    // of 4 to deliver all of it.
    case Operation::GetStringLength: answer.number = static_cast<std::int64_t>(value->text.size()); break;
    default: answer.text = value->text; break;
    }
    return answer;
}

// The answer as a fault changes it.
void applyFault(const Fault& fault, Answer& answer) {
    // Replaces the true result, errors included. A fault with result 0 and a storeValue makes an
    // absent key look present; with result 0 and nothing to store, the absent key reports success
    // and the out value stays unwritten.
    answer.result = static_cast<std::int16_t>(fault.result);
    // The first matching branch wins: failing or storing nothing, then storeValue, then
    // deliverText. A fault with both a value and a text applies the value alone.
    if (fault.result != 0 || fault.storeNothing) {
        answer.stores = false;
    } else if (fault.storeValue) {
        answer.stores = true;
        answer.number = *fault.storeValue;
    } else if (fault.deliverText) {
        answer.stores = true;
        answer.text = *fault.deliverText;
    }
    // Outside the chain above, so it combines with deliverText: the replacement text can be
    // delivered without its NUL.
    if (fault.result == 0 && fault.fillWithoutTerminator) {
        answer.terminated = false;
    }
}

// Stores the answer through the getter's out pointer, as the host's C types
// have it, and notes what was stored in the call's log entry.
void storeAnswer(Operation operation, const Answer& answer, void* out, std::uint32_t maxLength, Call& call) {
    call.stored = true;
    call.storedValue = answer.number;
    switch (operation) {
    case Operation::HasKey:
    case Operation::GetBoolean: store(out, static_cast<::Boolean>(answer.number)); break;
    case Operation::GetInteger: store(out, static_cast<std::int32_t>(answer.number)); break;
    case Operation::GetStringLength: store(out, static_cast<std::uint32_t>(answer.number)); break;
    default:
        // Must come before any use of `out`, which may be null when maxLength is 0. It also keeps
        // maxLength - 1u below from wrapping round to 4294967295. The call still returns its
        // result of 0.
        if (maxLength == 0) {
            call.stored = false; // no room even for the terminator
            break;
        }
        if (!answer.terminated) {
            // Without a terminator the whole buffer is available for text: "abcdef" with maxLength
            // 4 stores "abcd" and logs a storedValue of 4.
            const std::size_t copied = std::min<std::size_t>(answer.text.size(), maxLength);
            char* buffer = static_cast<char*>(out);
            std::memcpy(buffer, answer.text.data(), copied);
            call.storedText.assign(buffer, copied);
            call.storedValue = static_cast<std::int64_t>(copied);
            break;
        }
        {
            // One byte is kept for the NUL: "abcdef" with maxLength 4 stores "abc" and the NUL.
            // The log then holds four bytes of storedText but a storedValue of 3. The cut is not
            // reported through the result.
            const std::size_t copied = std::min<std::size_t>(answer.text.size(), maxLength - 1u);
            char* buffer = static_cast<char*>(out);
            std::memcpy(buffer, answer.text.data(), copied);
            buffer[copied] = '\0';
            call.storedText.assign(buffer, copied + 1);
            call.storedValue = static_cast<std::int64_t>(copied);
        }
        break;
    }
}

} // namespace

std::int16_t SimulatedHost::descriptorGet(Operation operation, PIActionDescriptor descriptor, std::uint32_t key,
                                          void* out, std::uint32_t maxLength) {
    CallScope scope(*this, operation);
    Call& call = scope.call();
    call.key = key;
    call.maxLength = maxLength;
    DescriptorState* state = findDescriptor(descriptor);
    // Numbers start at 1, so 0 in the log marks a descriptor this host did not make.
    call.descriptor = state != nullptr ? state->number : 0;
    scope.requireHeld(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, "descriptor suite");
    if (state == nullptr) {
        return static_cast<std::int16_t>(scope.refuse("a descriptor this host never made"));
    }
    // Entries stay in descriptors_ after Free, which is what lets a stale descriptor be told apart
    // from an unknown one.
    if (!state->live) {
        return static_cast<std::int16_t>(scope.refuse("use of a descriptor after Free"));
    }
    // A null buffer is accepted for GetString with maxLength 0, since nothing is written then. The
    // other getters always need somewhere to store.
    if (out == nullptr && !(operation == Operation::GetString && maxLength == 0)) {
        return static_cast<std::int16_t>(scope.refuse("null out pointer"));
    }

    // All descriptors of a run read the same runDescriptor_; the descriptor passed in decides
    // whether reading is allowed, not what is read.
    const auto found = runDescriptor_.find(key);
    Answer answer = trueAnswer(operation, found == runDescriptor_.end() ? nullptr : &found->second);
    if (const Fault* fault = scope.fault({.key = key})) {
        applyFault(*fault, answer);
    }
    // The module's memory is written only when the final result, after any fault, is 0. On an
    // error the out value keeps what it held.
    if (answer.result == 0 && answer.stores) {
        storeAnswer(operation, answer, out, maxLength, call);
    }
    return static_cast<std::int16_t>(scope.finish(answer.result));
}

std::int16_t SimulatedHost::freeDescriptor(PIActionDescriptor descriptor) {
    CallScope scope(*this, Operation::Free);
    DescriptorState* state = findDescriptor(descriptor);
    scope.call().descriptor = state != nullptr ? state->number : 0;
    scope.requireHeld(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, "descriptor suite");
    if (state == nullptr) {
        return static_cast<std::int16_t>(scope.refuse("Free of a descriptor this host never made"));
    }
    if (!state->live) {
        return static_cast<std::int16_t>(scope.refuse("Free of a descriptor already freed"));
    }
    // The state and the count change before the fault is looked up. A Free made to fail has still
    // consumed the descriptor, so a retry is refused as already freed.
    state->live = false; // freed whatever the result
    ++descriptorsFreed_;
    const Fault* fault = scope.fault({});
    return static_cast<std::int16_t>(scope.finish(fault != nullptr ? fault->result : 0));
}

// --- channel ports ---------------------------------------------------------------------------

std::int16_t SimulatedHost::readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                       const PixelMemoryDesc* destination, VRect* wroteRect) {
    CallScope scope(*this, Operation::ReadPixels);
    Call& call = scope.call();
    // The arguments that are present are copied into the log entry before any check, so a refused
    // read still shows what was asked.
    if (scaling != nullptr) {
        call.scaling = *scaling;
    }
    if (writeRect != nullptr) {
        call.writeRect = *writeRect;
    }
    if (destination != nullptr) {
        call.memory = *destination;
    }
    const Port* known = findPort(port);
    if (known != nullptr) {
        call.knownPort = true;
        call.channel = known->channel;
        call.channelType = known->source->type;
    }
    if (port == nullptr || known == nullptr) {
        return static_cast<std::int16_t>(
            scope.refuse(port == nullptr ? "ReadPixels of a null port" : "ReadPixels of a port this host never gave"));
    }
    if (scaling == nullptr || writeRect == nullptr || destination == nullptr || wroteRect == nullptr) {
        return static_cast<std::int16_t>(
            scope.refuse("ReadPixels with a null scaling, writeRect, destination or wroteRect"));
    }
    // Checked before anything is written: a broken request leaves both the destination memory and
    // *wroteRect unchanged.
    if (const auto broken = checkReadRequest(document_.bounds, *scaling, *writeRect, *destination)) {
        return static_cast<std::int16_t>(scope.refuse(*broken));
    }

    VRect written = *writeRect;
    // A failing fault returns without touching the pixels or *wroteRect.
    const Fault* fault = scope.fault({.channel = known->channel});
    if (fault != nullptr && fault->result != 0) {
        return static_cast<std::int16_t>(scope.finish(fault->result));
    }
    // Only a read that is served needs samples: a test that fails every read
    // may build its document without them.
    if (known->source->sampleBytes().size() != document_.area()) {
        return static_cast<std::int16_t>(
            scope.refuse("the channel holds no samples for the document bounds (document built without them)"));
    }
    if (fault != nullptr) {
        if (fault->onlyRows) {
            // The sum is made in 64 bits, as top plus the row count could overflow 32. For rows 10
            // to 14, onlyRows 2 gives bottom 12, onlyRows 9 gives min(14, 19) = 14, and a negative
            // count is taken as 0, which leaves the rectangle empty.
            written.bottom = static_cast<std::int32_t>(
                std::min<std::int64_t>(written.bottom, std::int64_t{written.top} + std::max(0, *fault->onlyRows)));
        }
        // Applied to what onlyRows left, so a fault with both limits serves the overlap of the
        // two.
        if (fault->onlyRect) {
            written = intersect(written, *fault->onlyRect);
        }
    }
    // An empty outcome, whatever its coordinates, is reported as a zero-size rectangle at the top
    // left of the request. No samples are written, yet the call returns 0, so the module can learn
    // of the short read only from *wroteRect.
    if (isEmpty(written)) {
        written = VRect{writeRect->top, writeRect->left, writeRect->top, writeRect->left};
    } else {
        writeChannelSamples(document_, *known->source, *scaling, written, *destination);
    }
    *wroteRect = written;
    call.wroteRect = written;
    return static_cast<std::int16_t>(scope.finish(0));
}

// --- colour-space suite -------------------------------------------------------------------------

std::int32_t SimulatedHost::convert8(std::int16_t sourceSpace, std::int16_t targetSpace, Color8* colors,
                                     std::int16_t count) {
    CallScope scope(*this, Operation::Convert8);
    Call& call = scope.call();
    call.sourceSpace = sourceSpace;
    call.targetSpace = targetSpace;
    // The log keeps the array's address, not its colours; the conversion below overwrites them in
    // place.
    call.colors = colors;
    call.count = count;
    scope.requireHeld(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, "colour-space suite");
    if (sourceSpace != plugIncolorServicesCMYKSpace || targetSpace != plugIncolorServicesRGBSpace) {
        return scope.refuse("Convert8 supports only CMYK (2) to RGB (0)");
    }
    // Only the lower bound needs a test, because a std::int16_t cannot exceed 32767.
    if (count < 1) {
        return scope.refuse("Convert8 count outside 1 to 32767");
    }
    if (colors == nullptr) {
        return scope.refuse("Convert8 of a null colour array");
    }
    // A fault that fails the call or stores nothing leaves the whole array unconverted; there is
    // no partial conversion.
    if (const Fault* fault = scope.fault({}); fault != nullptr && (fault->result != 0 || fault->storeNothing)) {
        return scope.finish(fault->result);
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(colors);
    // Each colour takes 4 bytes, so colour 2 occupies bytes 8 to 11. It is copied out, converted
    // and copied back to the same place, which leaves the bytes beyond 4 * count untouched.
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, 4> colour{};
        std::memcpy(colour.data(), bytes + 4 * i, 4);
        colour = convert8Rule(colour);
        std::memcpy(bytes + 4 * i, colour.data(), 4);
    }
    return scope.finish(0);
}

// --- faults ---------------------------------------------------------------------------------------

Fault faultAt(const CallLog& log, std::size_t index, std::optional<std::int32_t> code) {
    // `index` must lie inside the log. The fault is aimed at the same call by its operation and
    // its place among calls of that operation, not by its position in the log.
    const Operation operation = log[index].operation;
    int nth = 0;
    // The bound is inclusive, so nth counts from 1. In a log of HasKey, GetInteger, HasKey, index
    // 2 gives nth 2 and index 1 gives nth 1.
    for (std::size_t i = 0; i <= index; ++i) {
        nth += log[i].operation == operation ? 1 : 0;
    }
    // Without a `code` the operation's default failure code is used. An explicit 0 is kept as
    // given, since value_or replaces only a missing value.
    return Fault{.operation = operation, .nth = nth, .result = code.value_or(defaultFailureCode(operation))};
}

} // namespace simhost
