// checkHostResult: silent for 0, otherwise "<label>: <code>" in signed
// decimal, 16-bit results widened with their sign.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/CaptureFailure.h"
#include "common/HostResult.h"

namespace {

TEST(HostResult, ZeroReturns) {
    EXPECT_NO_THROW(checkHostResult(0, "Read request"));
}

TEST(HostResult, NonZeroCodesBecomeTheLabelAndTheSignedDecimalCode) {
    struct Case {
        std::int32_t code;
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {std::int16_t{-1715}, "Read request", "Read request: -1715"}, // a 16-bit result, widened with its sign
        {static_cast<std::int16_t>(0x8000), "ReadPixels", "ReadPixels: -32768"},
        {63821, "CMYK to RGB", "CMYK to RGB: 63821"}, // a 32-bit result passes unchanged
        {INT32_MIN, "Acquire descriptor suite", "Acquire descriptor suite: -2147483648"},
        {INT32_MAX, "Acquire color suite", "Acquire color suite: 2147483647"},
        {1, "Left", "Left: 1"}, // no '+'
        {-7, "Top", "Top: -7"}, // no leading zeros or padding
        {10, "Bottom", "Bottom: 10"},
    };
    for (const Case& c : cases) {
        try {
            checkHostResult(c.code, c.label);
            ADD_FAILURE() << c.message << ": nothing raised";
        } catch (const CaptureFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

} // namespace
