/*
 * Derives the expected result in two stages, percent escapes and then UTF-8; the first stage that
 * refuses the text decides the verdict.
 */
#include "fuzz/oracle/OutputPathRules.h"

#include "fuzz/oracle/PercentDecoding.h"
#include "fuzz/oracle/WellFormedUtf8.h"

namespace fuzzcheck {

std::string ExpectedOutputPath::message() const {
    switch (verdict) {
    case Verdict::Decoded: return {};
    case Verdict::InvalidEncodedPath: return kInvalidEncodedPath;
    case Verdict::InvalidEncoding: return kInvalidPathEncoding;
    }
    return {};
}

ExpectedOutputPath expectOutputPath(std::string_view encoded) {
    ExpectedOutputPath expected;
    const auto bytes = percentDecodeByRule(encoded);
    // A broken escape wins over bad UTF-8 before it: "%FF%" ends here, although the byte FF could
    // not pass the next stage.
    if (!bytes) {
        expected.verdict = ExpectedOutputPath::Verdict::InvalidEncodedPath;
        return expected;
    }
    const auto units = utf16FromWellFormedUtf8(*bytes);
    if (!units) {
        expected.verdict = ExpectedOutputPath::Verdict::InvalidEncoding;
        return expected;
    }
    expected.utf8 = *bytes;
    expected.utf16 = *units;
    return expected;
}

} // namespace fuzzcheck
