// What the call log of the simulated host says about the colour-space suite.
#pragma once

#include <cstddef>
#include <string>

#include "host/ColorSpace.h"
#include "simhost/CallLog.h"

namespace colortest {

inline bool isColorSuiteCall(const simhost::Call& call) {
    return (call.operation == simhost::Operation::AcquireSuite || call.operation == simhost::Operation::ReleaseSuite) &&
           call.suiteName == kPSColorSpaceSuiteName;
}

// How often the module acquired (or released) the colour-space suite.
inline std::size_t colorSuiteCalls(const simhost::CallLog& log, simhost::Operation operation) {
    std::size_t count = 0;
    for (const simhost::Call& call : log.of(operation)) {
        count += isColorSuiteCall(call) ? 1 : 0;
    }
    return count;
}

} // namespace colortest
