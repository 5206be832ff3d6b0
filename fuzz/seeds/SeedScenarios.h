// The seed inputs of both fuzzers, taken from the module's documented cases
// and the tests' scenarios, each with the outcome the rules give it. They
// come in groups by what they cover: for the start call the entry point and
// the record, the request's texts, the region, the selection, the channel
// reads, the two CMYK conversions and the output; for the path the escapes
// and the UTF-8 forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fuzz/start_call/Scenario.h"

namespace fuzzcheck {

struct StartCallSeed {
    std::string name; // also the seed's file name
    Scenario scenario;
    std::optional<std::string> failure; // the message; nothing for a capture that succeeds
};

std::vector<StartCallSeed> startCallSeeds();

struct PathSeed {
    std::string name;
    std::string encoded;
    std::optional<std::u16string> units; // the decoded directory; nothing when it fails
    std::string failure;                 // the message when it fails
};

std::vector<PathSeed> pathSeeds();

} // namespace fuzzcheck
