/*
 * Runs the module's entry point once against freshly built host structures and judges what it left
 * behind. A run resets the accounting, builds the structures, puts them under watch, makes the
 * call, then copies the outcome into a RunReport and turns stray writes into violations. The
 * accounting members stay filled until the next run, so outstandingSuites, balanced and describe
 * speak of the last one. The lookups at the end serve the host operations: they map the module's
 * handles back to host entries and pick the fault a call must suffer.
 */
#include "simhost/SimulatedHost.h"

#include <algorithm>
#include <stdexcept>

#include "simhost/HostInternals.h"
#include "simhost/RecordLayout.h"

namespace simhost {

SimulatedHost::SimulatedHost() : SimulatedHost(HostDocument{}, Request{}) {}

SimulatedHost::SimulatedHost(HostDocument document, Request request)
    : document_(std::move(document)), request_(std::move(request)), handleToken_(std::make_unique<std::uint8_t>(0)) {}

// Defined here because the header only forward-declares Structures, and destroying the unique_ptr
// to it needs the complete type.
SimulatedHost::~SimulatedHost() = default;

void SimulatedHost::offerDescriptorSuite(DescriptorSuiteOffer offer, Operation nullSlot) {
    descriptorOffer_ = offer;
    descriptorNullSlot_ = nullSlot;
}

// --- running -------------------------------------------------------------------

namespace {

// The fields of the record that a call of `selector` may write.
std::vector<FieldSpan> writableRecordFields(std::int16_t selector) {
    switch (selector) {
    case exportSelectorPrepare: return {recordLayout::maxData};
    case exportSelectorStart:
        return {recordLayout::theRect, recordLayout::dirty, recordLayout::pluginUsing32BitCoordinates,
                recordLayout::theRect32};
    // With another selector no field of the record is writable, so a write to any watched field
    // counts as stray.
    default: return {};
    }
}

} // namespace

RunReport SimulatedHost::run(PluginMainProc pluginMain, std::int16_t selector) {
    if (pluginMain == nullptr) {
        throw std::invalid_argument("SimulatedHost::run needs an entry point");
    }
    resetRun();
    buildStructures();
    // Must come after the structures are filled and before the call: the watch compares against
    // the bytes as they are now, so a later change by the host would look like the module's.
    watchStructures(selector);

    RunReport report;
    std::intptr_t data = sentinel::data;
    std::int16_t result = sentinel::result;
    {
        // The host is active only inside this block; the report and the checks below run after the
        // scope has ended.
        const ActiveHostScope active(this);
        try {
            pluginMain(selector, record(), &data, &result);
        } catch (...) {
            // The exception stops here, so the report is still filled and the writes made before
            // the throw are still checked.
            report.exceptionEscaped = true;
            violationAfterRun("an exception left the entry point");
        }
    }

    report.result = result;
    // Known only by comparison: a module that stores exactly the sentinel value counts as not
    // having written. The same holds for `data`.
    report.resultWritten = result != sentinel::result;
    report.dataTouched = data != sentinel::data;
    report.record = *record();
    // Read from the host's own buffer, not through the record's pointer, so this also works when
    // the record was given a null errorString.
    const unsigned char* errorBuffer = structures_->errorString.bytes();
    std::copy(errorBuffer, errorBuffer + report.errorBuffer.size(), report.errorBuffer.begin());
    report.errorStringTouched = std::any_of(report.errorBuffer.begin(), report.errorBuffer.end(),
                                            [](std::uint8_t b) { return b != sentinel::errorStringByte; });
    if (report.errorStringTouched) {
        // Byte 0 is the length: 3, 'b', 'a', 'd' gives "bad". If the module changed only later
        // bytes, byte 0 is still the sentinel 0xE7 and the message is 231 bytes long. A length
        // byte reaches 255 at most, which ends exactly at the 256th byte.
        report.message.assign(reinterpret_cast<const char*>(&errorBuffer[1]), errorBuffer[0]);
    }
    checkWrites(selector, result);
    return report;
}

// Every byte the module may read but not write, as it is before the call.
void SimulatedHost::watchStructures(std::int16_t selector) {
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
    // Both colour tables are watched in every run, whichever of them the current offer hands out.
    s.watch.watch("PSColorSpaceSuite1", s.colorSuite.bytes(), s.colorSuite.size(), colorSpaceSuiteFields());
    s.watch.watch("PSColorSpaceSuite1 (without Convert8)", s.colorSuiteWithoutConvert.bytes(),
                  s.colorSuiteWithoutConvert.size(), colorSpaceSuiteFields());
    // Kept in a watch of its own because whether a write here is allowed depends on the result,
    // known only after the call.
    s.errorStringWatch.watch("errorString buffer", s.errorString.bytes(), s.errorString.size(), errorStringFields());
}

// A stray write anywhere is a broken contract; so is an error string written
// by a call that did not fail.
void SimulatedHost::checkWrites(std::int16_t selector, std::int16_t result) {
    const Structures& s = *structures_;
    for (const std::string& stray : s.watch.strayWrites()) {
        violationAfterRun("the module wrote " + stray + ", which it may not write in this call");
    }
    // Only a start call with a result other than noErr may have written the buffer; for any other
    // selector the result makes no difference.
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
        // Suites at zero are left out, so an empty map means that nothing is held; balanced()
        // relies on this.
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
    // Compares totals only: three descriptors made and two freed is unbalanced. describe() names
    // the ones still live.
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

void SimulatedHost::violationAfterRun(std::string contract) {
    // Violation::noCall marks a finding that belongs to the run as a whole and not to one logged
    // call.
    violations_.push_back(Violation{Violation::noCall, std::move(contract), {}});
}

bool SimulatedHost::holds(const char* name, std::int32_t version) const {
    return outstanding(name, version) > 0;
}

const SimulatedHost::Port* SimulatedHost::findPort(PIChannelPort port) const {
    for (const Port& candidate : ports_) {
        // The module's handle is only compared with the entries' addresses, never dereferenced, so
        // an unknown value yields null. A deque keeps those addresses valid while entries are
        // added at its end.
        if (reinterpret_cast<PIChannelPort>(const_cast<Port*>(&candidate)) == port) {
            return &candidate;
        }
    }
    return nullptr;
}

SimulatedHost::DescriptorState* SimulatedHost::findDescriptor(PIActionDescriptor descriptor) {
    for (DescriptorState& candidate : descriptors_) {
        // A freed descriptor is found too, as `live` is not looked at here; a caller that needs a
        // readable one must check it.
        if (reinterpret_cast<PIActionDescriptor>(&candidate) == descriptor) {
            return &candidate;
        }
    }
    return nullptr;
}

const Fault* SimulatedHost::matchFault(Operation operation, const CallTarget& target) {
    const Fault* applies = nullptr;
    for (ArmedFault& armed : faults_) {
        const Fault& fault = armed.fault;
        // A condition the fault leaves unset matches any call. One that is set needs the same
        // value in the target, so a fault with a key never matches a call that has none.
        const bool matches = fault.operation == operation && (!fault.key || fault.key == target.key) &&
                             (!fault.channel || fault.channel == target.channel) &&
                             (!fault.suite || fault.suite == target.suite);
        if (!matches) {
            continue;
        }
        // Every matching fault is counted, even once one has been chosen, so the counts do not
        // depend on the other faults. With nth 2 the first match only raises the count to 1 and
        // the second applies; nth 0 applies to each match. When several apply, the one added first
        // wins.
        ++armed.matches;
        if (applies == nullptr && (fault.nth == 0 || fault.nth == armed.matches)) {
            applies = &fault;
        }
    }
    return applies;
}

} // namespace simhost
