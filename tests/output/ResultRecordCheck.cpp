/*
 * Parses the record with parseJson and checks its shape, keys and values in turn, returning at the
 * first mismatch with the record's text in the message.
 */
#include "tests/output/ResultRecordCheck.h"

#include "tests/output/JsonReader.h"

::testing::AssertionResult readsBackAsRecord(const std::string& record, std::int32_t width, std::int32_t height) {
    const std::optional<JsonValue> value = parseJson(record);
    if (!value) {
        return ::testing::AssertionFailure() << "not JSON: " << record;
    }
    // Exactly four members are required before the code below indexes 0 to 3.
    if (value->kind != JsonValue::Kind::Object || value->members.size() != 4) {
        return ::testing::AssertionFailure() << "not an object of four members: " << record;
    }
    const auto& m = value->members;
    // Keys are compared by position, so the right four keys in another order fail.
    if (m[0].first != "ok" || m[1].first != "width" || m[2].first != "height" || m[3].first != "protocol") {
        return ::testing::AssertionFailure() << "keys not ok, width, height, protocol in order: " << record;
    }
    // The kind is checked as well as the value, so a "true" in quotes does not pass.
    if (m[0].second.kind != JsonValue::Kind::Boolean || !m[0].second.boolean) {
        return ::testing::AssertionFailure() << "\"ok\" is not true: " << record;
    }
    if (m[1].second.integer != width || m[2].second.integer != height) {
        return ::testing::AssertionFailure() << "width and height are not " << width << " and " << height << ": "
                                             << record;
    }
    if (m[3].second.integer != 1) {
        return ::testing::AssertionFailure() << "\"protocol\" is not 1: " << record;
    }
    return ::testing::AssertionSuccess();
}
