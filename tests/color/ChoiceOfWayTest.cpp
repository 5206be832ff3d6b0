// Which way a CMYK capture takes: the embedded profile only when its pointer
// is set and its size is at least 1; the host's colour-space suite for a
// null pointer, a size of 0 or a negative size, whatever else the record says.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/color/support/CaseName.h"
#include "tests/color/support/ColorSuiteCalls.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/EngineRecording.h"
#include "tests/support/TempDirectory.h"

namespace colortest {
namespace {

using simhost::Operation;

struct WayCase {
    const char* name;
    bool nullPointer;
    std::optional<std::int32_t> sizeField; // nullopt: the profile's real size
    bool profileWay;
    std::string failure; // empty: the capture succeeds
};
void PrintTo(const WayCase& test, std::ostream* os) {
    *os << test.name;
}

class ChoiceOfWay : public ::testing::TestWithParam<WayCase> {};

TEST_P(ChoiceOfWay, PointerAndSizeDecideAndOnlyTheChosenWayRuns) {
    const WayCase& param = GetParam();
    const VRect bounds{0, 0, 4, 4};
    simhost::HostDocument document =
        cmykpattern::fullRangeDocument(bounds, cmykpattern::readFileOrThrow(cmykpattern::realCmykProfilePath()));
    document.icc.nullPointer = param.nullPointer;
    document.icc.sizeField = param.sizeField;
    CaptureFixture capture{document, simhost::Request{}.region(bounds).dirty(0).selection(0)};
    simhost::SimulatedHost& host = capture.host();
    const EngineRecording engine;

    const simhost::RunReport report = capture.run();

    EXPECT_TRUE(host.contractsKept());
    if (!param.failure.empty()) {
        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, param.failure);
    } else {
        ASSERT_EQ(report.result, 0) << report.message;
    }
    const std::vector<std::uint8_t> pixels = readFileBytes(capture.file("source.rgba"));
    const std::vector<std::uint8_t> hostWayPixels = simhost::expectedSourcePixels(host.document(), bounds);
    if (param.profileWay) {
        EXPECT_EQ(colorSuiteCalls(host.log(), Operation::AcquireSuite), 0u);
        EXPECT_EQ(host.log().count(Operation::Convert8), 0u);
        if (param.failure.empty()) {
            EXPECT_NE(pixels, hostWayPixels);
        }
    } else {
        EXPECT_EQ(colorSuiteCalls(host.log(), Operation::AcquireSuite), 1u);
        EXPECT_EQ(host.log().count(Operation::Convert8), 1u);
        EXPECT_EQ(pixels, hostWayPixels);
    }
    if (EngineRecording::records()) {
        EXPECT_EQ(engine.callCount() == 0, !param.profileWay);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PointerAndSize, ChoiceOfWay,
    ::testing::Values(WayCase{"Embedded", false, std::nullopt, true, ""},
                      // One byte is no profile, but it is a profile way's failure.
                      WayCase{"SizeOne", false, 1, true, "Cannot open document CMYK profile"},
                      WayCase{"NullPointerWithItsSize", true, std::nullopt, false, ""},
                      WayCase{"SizeZero", false, 0, false, ""},
                      WayCase{"SizeMinusOne", false, -1, false, ""},
                      WayCase{"MostNegativeSize", false, std::numeric_limits<std::int32_t>::min(), false, ""}),
    CaseName{});
// clang-format on

} // namespace
} // namespace colortest
