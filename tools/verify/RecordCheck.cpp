/*
 * Parses the text of a result record and judges its keys and values, gathering as many problems as
 * it can instead of stopping at the first. Only text that is not a JSON object, or a single
 * capture with too many pixels, ends the check early. Callers should look at both `problems` and
 * `usable`: an unexpected key is a problem but leaves the sizes usable.
 */
#include "tools/verify/RecordCheck.h"

#include <limits>
#include <optional>

#include "tools/verify/JsonFields.h"
#include "tools/verify/StripLayout.h"

namespace verify {

namespace {

constexpr std::int64_t maxWholeSide = std::numeric_limits<std::int32_t>::max(); // a region's 32-bit coordinates

// A whole number as the record writes it: digits only, at least 1, in range.
std::optional<std::int64_t> positiveInteger(const JsonValue& value, std::int64_t max) {
    const std::optional<std::uint64_t> number = wholeNumber(value);
    // The comparison is unsigned, so a number beyond the signed range is refused here and the cast
    // below cannot overflow.
    if (!number || *number < 1 || *number > static_cast<std::uint64_t>(max)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

} // namespace

RecordVerdict checkResultRecord(const std::string& text, RecordOf of) {
    const bool whole = of == RecordOf::wholeInStrips;
    // A single capture may be one pixel thin, so a side alone may be as long as the whole pixel
    // limit; the product is checked further down.
    const std::int64_t maxSide = whole ? maxWholeSide : static_cast<std::int64_t>(maxCapturePixels);
    const std::string range = std::to_string(maxSide);
    RecordVerdict verdict;
    JsonValue record;
    try {
        record = parseJson(text);
    } catch (const JsonError& failure) {
        verdict.problems.push_back(std::string("the result record is malformed: ") + failure.what());
        return verdict;
    }
    if (record.kind != JsonValue::Kind::object) {
        verdict.problems.push_back("the result record is malformed: it is not a JSON object");
        return verdict;
    }
    const JsonFields fields(record, {"ok", "width", "height", "protocol"});
    // Reported before the count in `before` is taken, which is why an extra key does not clear
    // `usable`.
    for (const std::string& key : fields.unexpected()) {
        verdict.problems.push_back("the result record has an unexpected key \"" + key + "\"");
    }
    verdict.keysInOrder = fields.keysInOrder();
    const JsonValue* ok = fields["ok"];
    const JsonValue* width = fields["width"];
    const JsonValue* height = fields["height"];
    const JsonValue* protocol = fields["protocol"];
    // Problems from here on make the sizes unusable; an extra key does not.
    const std::size_t before = verdict.problems.size();
    if (ok == nullptr) {
        verdict.problems.push_back("the result record has no \"ok\"");
    } else if (ok->kind != JsonValue::Kind::boolean || !ok->boolean) {
        verdict.problems.push_back("the result record's \"ok\" is not true");
    }
    if (protocol == nullptr) {
        verdict.problems.push_back("the result record has no \"protocol\"");
    } else if (protocol->kind != JsonValue::Kind::number || protocol->text != "1") {
        verdict.problems.push_back("the result record's \"protocol\" is not 1");
    }
    std::optional<std::int64_t> w;
    std::optional<std::int64_t> h;
    if (width == nullptr) {
        verdict.problems.push_back("the result record has no \"width\"");
    } else if (!(w = positiveInteger(*width, maxSide))) {
        verdict.problems.push_back("the result record's \"width\" is not a whole number from 1 to " + range);
    }
    if (height == nullptr) {
        verdict.problems.push_back("the result record has no \"height\"");
    } else if (!(h = positiveInteger(*height, maxSide))) {
        verdict.problems.push_back("the result record's \"height\" is not a whole number from 1 to " + range);
    }
    // Both sides are at most 2^24 here, so the product stays within 2^48 and cannot overflow. For
    // example, 4097 x 4096 is 16,781,312, over the limit of 16,777,216. The early return leaves
    // width and height at 0.
    if (!whole && w && h && static_cast<std::uint64_t>(*w * *h) > maxCapturePixels) {
        verdict.problems.push_back("the result record's " + std::to_string(*w) + " x " + std::to_string(*h) +
                                   moreThanACaptureHolds());
        return verdict;
    }
    // The sizes are handed on even when "ok" or "protocol" is bad, so a report can still show
    // them; `usable` says whether to judge by them.
    if (w && h) {
        verdict.width = *w;
        verdict.height = *h;
    }
    verdict.usable = verdict.problems.size() == before && w && h;
    return verdict;
}

} // namespace verify
