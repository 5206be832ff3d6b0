/*
 * Turns a logged host call into the text and code a failed capture is expected to report.
 * checkedLabel picks the label by operation, then by suite name or, for descriptor reads, through
 * the key table; hostFailureMessage appends the call's result to that label. injectedCode chooses
 * the result to inject beforehand, so that the same number can later be looked for in the message.
 */
#include "tests/reliability/HostCallLabels.h"

#include <cstdint>
#include <limits>

#include "common/FourCharCode.h"

namespace reliability {

namespace {

constexpr const char* descriptorSuiteName = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr const char* colorSuiteName = "Photoshop ColorSpace Suite for Plug-ins";

struct KeyLabel {
    simhost::Operation operation;
    std::uint32_t key;
    const char* label;
};

// The descriptor reads of a capture request and their labels.
constexpr KeyLabel keyLabels[] = {
    {simhost::Operation::GetBoolean, fourCharCode("pDty"), "Saved state"},
    {simhost::Operation::GetStringLength, fourCharCode("pDir"), "Output path length"},
    {simhost::Operation::GetString, fourCharCode("pDir"), "Output path"},
    {simhost::Operation::GetInteger, fourCharCode("pLft"), "Left"},
    {simhost::Operation::GetInteger, fourCharCode("pTop"), "Top"},
    {simhost::Operation::GetInteger, fourCharCode("pRgt"), "Right"},
    {simhost::Operation::GetInteger, fourCharCode("pBot"), "Bottom"},
    {simhost::Operation::HasKey, fourCharCode("pSel"), "Selection flag"},
    {simhost::Operation::GetBoolean, fourCharCode("pSel"), "Selection state"},
};

} // namespace

std::optional<std::string> checkedLabel(const simhost::Call& call) {
    using simhost::Operation;
    switch (call.operation) {
    case Operation::AcquireSuite:
        if (call.suiteName == descriptorSuiteName) {
            return "Acquire descriptor suite";
        }
        if (call.suiteName == colorSuiteName) {
            return "Acquire color suite";
        }
        return "?";
    case Operation::HandleToDescriptor: return "Read request";
    case Operation::ReadPixels: return "ReadPixels";
    case Operation::Convert8: return "CMYK to RGB";
    case Operation::ReleaseSuite:
    // No label at all, unlike "?", tells the sweep test that a failure here must leave the capture
    // successful.
    case Operation::Free: return std::nullopt;
    case Operation::HasKey:
    case Operation::GetBoolean:
    case Operation::GetInteger:
    case Operation::GetStringLength:
    case Operation::GetString:
        for (const KeyLabel& entry : keyLabels) {
            // Operation and key must both match, since one key can serve two reads: 'pDir' is
            // "Output path length" under GetStringLength but "Output path" under GetString.
            if (entry.operation == call.operation && entry.key == call.key) {
                return entry.label;
            }
        }
        return "?";
    }
    return "?";
}

std::string hostFailureMessage(const simhost::Call& failed) {
    return checkedLabel(failed).value_or("?") + ": " + std::to_string(failed.result);
}

std::int32_t injectedCode(const simhost::Call& call, std::size_t index) {
    // The remainder keeps the 16-bit sum in range and below zero: index 5 gives -32763 for a short
    // result and -2147483643 otherwise.
    const auto offset = static_cast<std::int32_t>(index % 1000);
    if (simhost::hasShortResult(call.operation)) {
        return std::numeric_limits<std::int16_t>::min() + offset;
    }
    return std::numeric_limits<std::int32_t>::min() + offset;
}

} // namespace reliability
