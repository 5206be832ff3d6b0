// Failures and odd answers that a test injects into the simulated host: one
// description for every operation.
//
//   host.addFault({.operation = Operation::ReadPixels, .nth = 3, .result = -9}); // the third read fails
//   host.addFault({.operation = Operation::GetInteger, .key = keyLeft, .storeNothing = true});
//   host.addFault(simhost::faultAt(goodRun.log(), 7));                          // whatever call 7 was
//
// A fault applies to the calls of its operation, narrowed by the filters it
// sets (a descriptor key, a channel, a suite name), and to every one of them
// (nth 0) or only to the nth (1-based): nth always counts, from the start of
// the run, the calls that the fault's operation and filters match. When
// several faults match a call, each counts it and the first added that
// applies decides.
//
// A call that breaks the host's contract is recorded as a violation. Most
// such calls (a null pointer, a descriptor or port the host never made, a
// read request it cannot serve) are refused before any fault is looked at and
// are not counted. Two are not: a descriptor or colour-space call while its
// suite is not held is served as usual, its fault and count included; and a
// ReadPixels of a channel that holds no samples looks its fault up first (and
// so is counted), returning the fault's non-zero result if one applies, and
// is refused otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/HostTypes.h"
#include "simhost/CallLog.h"

namespace simhost {

struct Fault {
    Operation operation = Operation::GetBoolean;
    // Filters; each narrows the calls the fault matches.
    std::optional<std::uint32_t> key{};  // descriptor getters and HasKey: only calls of this key
    std::optional<ChannelRef> channel{}; // ReadPixels: only reads of this channel's port
    std::optional<std::string> suite{};  // AcquireSuite, ReleaseSuite: only calls for this suite name
    int nth = 0;

    // What the call returns. Non-zero: the call does nothing else (it stores,
    // acquires, makes, writes and converts nothing), except that ReleaseSuite
    // and Free still give back what they were handed, since a module cannot
    // retry them. Zero: the call succeeds, changed by the fields below.
    std::int32_t result = 0;

    // With result 0, what the call does instead of its true answer:
    // Descriptor getters store nothing through the out pointer,
    // HandleToDescriptor makes no descriptor, Convert8 converts nothing.
    bool storeNothing = false;
    std::optional<std::int64_t> storeValue{}; // descriptor getters: the boolean byte, integer or length to store
    std::optional<std::string> deliverText{}; // GetString: deliver these bytes (shorter, longer, with a NUL)
    bool fillWithoutTerminator = false;       // GetString: fill all maxLength bytes, no NUL after them
    std::optional<std::int32_t> onlyRows{};   // ReadPixels: write only the first k rows of writeRect
    std::optional<VRect> onlyRect{};          // ReadPixels: write only this part of writeRect
};

// The fault that makes call `index` of a run fail the same way again, as
// long as the calls before it are the same: the call's operation and its
// place among the calls of that operation in `log`, returning `code`
// (default: defaultFailureCode of the operation). `index` is into the log of
// a run that kept the contracts: the place counts every logged call of the
// operation, refused ones included, where a fault counts no refused call.
Fault faultAt(const CallLog& log, std::size_t index, std::optional<std::int32_t> code = std::nullopt);

} // namespace simhost
