/*
 * Searches a call log from the front and answers with an index into it, or with nothing when no
 * call fits; such an index can then bound operationsBetween.
 */
#include "tests/support/CallPositions.h"

#include <algorithm>

namespace {

template <typename Matches>
std::optional<std::size_t> firstWhere(const simhost::CallLog& log, Matches matches) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (matches(log[i])) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> firstCallOf(const simhost::CallLog& log, simhost::Operation operation,
                                       std::optional<std::uint32_t> key) {
    return firstWhere(
        log, [&](const simhost::Call& call) { return call.operation == operation && (!key || call.key == *key); });
}

std::optional<std::size_t> firstInjected(const simhost::CallLog& log) {
    return firstWhere(log, [](const simhost::Call& call) { return call.injected; });
}

std::optional<std::size_t> firstFailed(const simhost::CallLog& log) {
    return firstWhere(log, [](const simhost::Call& call) { return call.result != 0; });
}

std::vector<simhost::Operation> operationsBetween(const simhost::CallLog& log, std::size_t begin, std::size_t end) {
    std::vector<simhost::Operation> operations;
    // Clamping `end` to the log's size lets the default, the largest size_t, mean the rest of the
    // log: with 5 calls and `begin` 3 it gives calls 3 and 4.
    for (std::size_t i = begin; i < std::min(end, log.size()); ++i) {
        operations.push_back(log[i].operation);
    }
    return operations;
}
