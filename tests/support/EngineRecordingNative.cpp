// The substitute's controller behind the guard.
#include "tests/support/EngineRecording.h"

#include <map>
#include <string>
#include <utility>

#include "platform/native/ColorEngineTestSeam.h"
#include "tests/support/EngineCallMessages.h"

namespace {

icm::substitute::Controller& engine() {
    return icm::substitute::controller();
}

} // namespace

EngineRecording::EngineRecording() {
    engine().reset();
}

EngineRecording::~EngineRecording() {
    engine().reset();
}

bool EngineRecording::records() {
    return true;
}

std::size_t EngineRecording::callCount() const {
    return engine().calls.size();
}

// Walks the record once and counts each operation on its own. Two openColorProfile calls and one
// closeColorProfile give the failures "#1" and "#2" of the open and none for the close.
std::vector<EngineFailure> EngineRecording::failures() const {
    std::vector<EngineFailure> failures;
    std::map<icm::substitute::Operation, int> seen;
    const std::vector<icm::substitute::CallRecord>& calls = engine().calls;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        const icm::substitute::CallRecord& call = calls[index];
        // A new map entry starts at 0 and is raised before use, so the first call of an operation
        // is occurrence 1.
        const int occurrence = ++seen[call.operation];
        std::string message = engineFailureMessage(call);
        if (!message.empty()) {
            // The index is the place among all recorded calls, those without a message included.
            failures.push_back(EngineFailure{std::string(icm::substitute::operationName(call.operation)) + " #" +
                                                 std::to_string(occurrence),
                                             std::move(message), static_cast<int>(call.operation), occurrence, index});
        }
    }
    return failures;
}

void EngineRecording::fail(const EngineFailure& failure) {
    // The reset has to come first: it clears the fault too, and would wipe one set before it.
    engine().reset();
    engine().fault =
        icm::substitute::EngineFault{static_cast<icm::substitute::Operation>(failure.operation), failure.occurrence};
}
