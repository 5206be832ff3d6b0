// Where calls lie in a run's call log, found by what they are instead of by
// a fixed index, so that a check keeps pointing at the same call when calls
// before it come or go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "simhost/CallLog.h"

// The first call of `operation` (and of `key`, when given).
std::optional<std::size_t> firstCallOf(const simhost::CallLog& log, simhost::Operation operation,
                                       std::optional<std::uint32_t> key = std::nullopt);

// The first call whose result came from a fault the test set up.
std::optional<std::size_t> firstInjected(const simhost::CallLog& log);

// The first call that returned a non-zero result, injected or not.
std::optional<std::size_t> firstFailed(const simhost::CallLog& log);

// The operations of the calls from `begin` up to, not including, `end`.
std::vector<simhost::Operation> operationsBetween(const simhost::CallLog& log, std::size_t begin,
                                                  std::size_t end = std::numeric_limits<std::size_t>::max());
