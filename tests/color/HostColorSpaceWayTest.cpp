// The host colour-space way, for CMYK documents without a profile, through
// the simulated host: what Convert8 is given and how its answer is placed,
// its chunks, and its three failures with the suite given back where it was
// taken.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/ColorSpace.h"
#include "host/DocumentDesc.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/color/support/CaseName.h"
#include "tests/color/support/ColorSuiteCalls.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace colortest {
namespace {

using simhost::Operation;

// Two pixels whose host answers are worked out by hand from the host's rule
// (red = cyan * black / 255, rounded; likewise green and blue), so that a
// misplaced byte shows: the host leaves its marker 0xC8 in byte 0 and red,
// green, blue in bytes 1 to 3.
struct PlacementCase {
    const char* name;
    std::optional<std::vector<std::uint8_t>> transparency;
    std::vector<std::uint8_t> expected;
};
void PrintTo(const PlacementCase& test, std::ostream* os) {
    *os << test.name;
}

class HostWayPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(HostWayPlacement, RedGreenBlueMoveDownOneByteAndLaneThreeIsOpaqueOrTheTransparency) {
    const PlacementCase& param = GetParam();
    const VRect bounds{7, 3, 8, 5}; // 2 x 1
    const simhost::HostDocument document = simhost::HostDocument::fromPlanes(
        plugInModeCMYKColor, bounds, {{10, 255}, {20, 51}, {30, 0}, {255, 100}}, param.transparency);
    CaptureFixture capture{document, simhost::Request{}.region(bounds).dirty(0).selection(0)};

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(capture.host().contractsKept());
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")), param.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lanes, HostWayPlacement,
    ::testing::Values(PlacementCase{"Opaque", std::nullopt, {10, 20, 30, 255, 100, 20, 0, 255}},
                      PlacementCase{"MergedTransparency", std::vector<std::uint8_t>{7, 200},
                                    {10, 20, 30, 7, 100, 20, 0, 200}}),
    CaseName{});
// clang-format on

// Convert8 takes at most 32,767 colours, the largest count its signed
// 16-bit argument holds, each chunk in place in the pixel buffer.
struct ChunkCase {
    const char* name;
    VRect bounds;
    bool transparency;
    std::vector<std::int16_t> counts;
};
void PrintTo(const ChunkCase& test, std::ostream* os) {
    *os << test.name;
}

class HostWayChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(HostWayChunks, ChunksOfAtMost32767ColoursInBufferOrder) {
    const ChunkCase& param = GetParam();
    CaptureFixture capture{simhost::HostDocument::cmyk(param.bounds, {.transparency = param.transparency}),
                           simhost::Request{}.region(param.bounds).dirty(0).selection(0)};
    simhost::SimulatedHost& host = capture.host();

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    const std::vector<simhost::Call> converts = host.log().of(Operation::Convert8);
    std::vector<std::int16_t> counts;
    for (std::size_t k = 0; k < converts.size(); ++k) {
        counts.push_back(converts[k].count);
        EXPECT_EQ(converts[k].sourceSpace, plugIncolorServicesCMYKSpace);
        EXPECT_EQ(converts[k].targetSpace, plugIncolorServicesRGBSpace);
        const auto* first = static_cast<const std::uint8_t*>(converts[0].colors);
        EXPECT_EQ(static_cast<const std::uint8_t*>(converts[k].colors) - first,
                  static_cast<std::ptrdiff_t>(k * 4 * 32767))
            << "chunk " << k;
    }
    EXPECT_EQ(counts, param.counts);
    EXPECT_EQ(colorSuiteCalls(host.log(), Operation::AcquireSuite), 1u);
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")), simhost::expectedSourcePixels(host.document(), param.bounds));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Counts, HostWayChunks,
    ::testing::Values(ChunkCase{"OnePixel", {2, 2, 3, 3}, false, {1}},
                      ChunkCase{"OneFullChunk", {0, 0, 151, 217}, false, {32767}},
                      ChunkCase{"OneMoreWithTransparency", {0, 0, 128, 256}, true, {32767, 1}}),
    CaseName{});
// clang-format on

// Each failure of the host way, and where the suite is given back: right
// after the call that failed, before the capture's own descriptor and suite.
struct FailureCase {
    const char* name;
    simhost::ColorSuiteOffer offer;
    std::optional<simhost::Fault> fault;
    VRect region;
    std::string message;
    std::size_t converts; // Convert8 calls made, the failing one included
    bool suiteGivenBack;  // false: it was never acquired
};
void PrintTo(const FailureCase& test, std::ostream* os) {
    *os << test.name;
}

class HostWayFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HostWayFailure, ReportsItsMessageAndGivesBackTheSuiteWhereItWasAcquired) {
    const FailureCase& param = GetParam();
    CaptureFixture capture{simhost::HostDocument::cmyk(param.region, {.transparency = true}),
                           simhost::Request{}.region(param.region).dirty(0).selection(0)};
    simhost::SimulatedHost& host = capture.host();
    host.offerColorSuite(param.offer);
    if (param.fault) {
        host.addFault(*param.fault);
    }

    const simhost::RunReport report = capture.run();

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, param.message);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_EQ(host.log().count(Operation::Convert8), param.converts);
    EXPECT_EQ(colorSuiteCalls(host.log(), Operation::AcquireSuite), 1u);
    EXPECT_EQ(colorSuiteCalls(host.log(), Operation::ReleaseSuite), param.suiteGivenBack ? 1u : 0u);

    // The colour suite's last call: its acquisition, or the failing Convert8.
    const auto& calls = host.log().calls();
    std::size_t lastColorCall = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if ((isColorSuiteCall(calls[i]) && calls[i].operation == Operation::AcquireSuite) ||
            calls[i].operation == Operation::Convert8) {
            lastColorCall = i;
        }
    }
    if (param.suiteGivenBack) {
        ASSERT_LT(lastColorCall + 1, calls.size());
        EXPECT_TRUE(isColorSuiteCall(calls[lastColorCall + 1]) &&
                    calls[lastColorCall + 1].operation == Operation::ReleaseSuite);
        EXPECT_EQ(calls[lastColorCall + 1].suiteVersion, kPSColorSpaceSuiteVersion);
    }
    // The capture stops there: the transparency is not read, nothing is written.
    for (std::size_t i = lastColorCall; i < calls.size(); ++i) {
        EXPECT_NE(calls[i].operation, Operation::ReadPixels);
    }
    EXPECT_FALSE(std::filesystem::exists(capture.file("source.rgba")));
    EXPECT_FALSE(std::filesystem::exists(capture.file("native-result.json")));
}

constexpr VRect onePixel{1, 1, 2, 2};
constexpr VRect twoChunks{0, 0, 128, 256}; // 32,768 pixels

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachStep, HostWayFailure,
    ::testing::Values(
        // A 32-bit code that does not fit 16 bits shows that it is not narrowed.
        FailureCase{"SuiteRefused", simhost::ColorSuiteOffer::Available,
                    simhost::Fault{.operation = Operation::AcquireSuite, .suite = kPSColorSpaceSuiteName,
                                   .result = -70000},
                    onePixel, "Acquire color suite: -70000", 0, false},
        FailureCase{"NullSuite", simhost::ColorSuiteOffer::NullPointer, std::nullopt, onePixel,
                    "Photoshop CMYK conversion unavailable", 0, true},
        FailureCase{"NullConvert8", simhost::ColorSuiteOffer::NullConvert8, std::nullopt, onePixel,
                    "Photoshop CMYK conversion unavailable", 0, true},
        FailureCase{"Convert8Fails", simhost::ColorSuiteOffer::Available,
                    simhost::Fault{.operation = Operation::Convert8, .nth = 1, .result = 100000}, onePixel,
                    "CMYK to RGB: 100000", 1, true},
        FailureCase{"SecondChunkFails", simhost::ColorSuiteOffer::Available,
                    simhost::Fault{.operation = Operation::Convert8, .nth = 2, .result = -5}, twoChunks,
                    "CMYK to RGB: -5", 2, true}),
    CaseName{});
// clang-format on

} // namespace
} // namespace colortest
