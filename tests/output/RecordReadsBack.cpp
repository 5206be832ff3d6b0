/*
 * Turns the verdict of checkResultRecord into a gtest result, listing all reported problems in one
 * failure before the key order and the sizes are looked at.
 */
#include "tests/output/RecordReadsBack.h"

#include "tools/verify/RecordCheck.h"

::testing::AssertionResult readsBackAsRecord(const std::string& record, std::int32_t width, std::int32_t height) {
    const verify::RecordVerdict verdict = verify::checkResultRecord(record);
    if (!verdict.problems.empty()) {
        auto failure = ::testing::AssertionFailure() << record << ":";
        for (const std::string& problem : verdict.problems) {
            failure << "\n  " << problem;
        }
        return failure;
    }
    // Key order is a separate flag in the verdict, so a record without listed problems can still
    // fail here.
    if (!verdict.keysInOrder) {
        return ::testing::AssertionFailure() << "keys not ok, width, height, protocol in order: " << record;
    }
    if (verdict.width != width || verdict.height != height) {
        return ::testing::AssertionFailure()
               << "width and height are not " << width << " and " << height << ": " << record;
    }
    return ::testing::AssertionSuccess();
}
