// What the host is told when one of its operations fails: the label that
// names the request, written once here from the host operations and the
// keys of a capture request, independently of the module.
#pragma once

#include <optional>
#include <string>

#include "simhost/CallLog.h"

namespace reliability {

// The label of a logged host call whose result the module must check, or
// nullopt for the calls whose result it ignores (ReleaseSuite, Free). An
// operation the table does not know gives "?".
std::optional<std::string> checkedLabel(const simhost::Call& call);

// The message of a capture that ends because `failed` returned its
// (non-zero) result: "<label>: <result in signed decimal>". Only for
// calls with a checked label.
std::string hostFailureMessage(const simhost::Call& failed);

// A result code for an injected failure of the call at `index` that checks
// the widening as well: the most negative codes of the operation's width
// (16 or 32 bits), different for every index.
std::int32_t injectedCode(const simhost::Call& call, std::size_t index);

} // namespace reliability
