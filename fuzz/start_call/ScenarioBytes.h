// The byte form of a Scenario: how the fuzzer's bytes become a start call.
//
// The fields come one after another in the order of decodeScenario below;
// each small choice is a byte taken modulo the size of a table of telling
// values, whose last entry reads a raw value instead. Reading past the end
// of the input gives zeros, and all zeros mean a small RGB document, the
// whole of it captured into the run directory, no faults.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/start_call/Scenario.h"

namespace fuzzcheck {

// Any bytes give a scenario; the host's side of the contract is kept
// whatever they say (see Scenario.h).
Scenario decodeScenario(std::string_view bytes);

// Bytes that decode to `scenario`, for writing seeds. Supports what the
// seeds need: dimensions up to 256, text up to 65,535 bytes, other strings
// up to 255 bytes, read-fault rows and rectangles within -128 to 127, and
// composite nodes with the pattern ids that decoding gives them.
std::string encodeScenario(const Scenario& scenario);

} // namespace fuzzcheck
