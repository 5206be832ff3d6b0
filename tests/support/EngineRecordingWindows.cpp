// The system's colour engine keeps no record and cannot be told to fail.
#include "tests/support/EngineRecording.h"

#include <stdexcept>

EngineRecording::EngineRecording() = default;

EngineRecording::~EngineRecording() = default;

bool EngineRecording::records() {
    return false;
}

std::size_t EngineRecording::callCount() const {
    return 0;
}

std::vector<EngineFailure> EngineRecording::failures() const {
    return {};
}

void EngineRecording::fail(const EngineFailure&) {
    throw std::logic_error("the system's colour engine cannot be told to fail");
}
