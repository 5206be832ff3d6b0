// A broken contract between module and host, as the simulated host saw it.
#pragma once

#include <cstddef>
#include <string>

namespace simhost {

struct Violation {
    static constexpr std::size_t noCall = static_cast<std::size_t>(-1);

    std::size_t callIndex = noCall; // log index of the call that broke it, or noCall (found after the run)
    std::string contract;           // what was broken, e.g. "ReleaseSuite of a suite that is not held"
    std::string call;               // the offending call as Call::describe() gives it, or empty

    // "call #3 ReleaseSuite(...) -> 0: ReleaseSuite of a suite that is not held"
    [[nodiscard]] std::string describe() const;
};

} // namespace simhost
