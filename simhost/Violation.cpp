/*
 * Formats a violation as one line, leaving out the call when callIndex is noCall.
 */
#include "simhost/Violation.h"

namespace simhost {

std::string Violation::describe() const {
    if (callIndex == noCall) {
        return "after the run: " + contract;
    }
    return "call #" + std::to_string(callIndex) + " " + call + ": " + contract;
}

} // namespace simhost
