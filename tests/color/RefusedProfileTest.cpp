// Embedded profiles that give no CMYK to sRGB transform, in the Windows build
// with the system's own engine: bytes the engine cannot open fail with
// "Cannot open document CMYK profile"; a profile of another colour space,
// which would read the ink values as its own channels, with "Cannot create
// CMYK to sRGB transform". The host's suite is not tried, nothing is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimulatedHost.h"
#include "tests/color/support/CaseName.h"
#include "tests/color/support/ColorSuiteCalls.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/CaptureFixture.h"

namespace colortest {
namespace {

std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> realProfilePrefix(std::size_t size) {
    std::vector<std::uint8_t> bytes = cmykpattern::readFileOrThrow(cmykpattern::realCmykProfilePath());
    bytes.resize(size);
    return bytes;
}

constexpr char kCannotOpen[] = "Cannot open document CMYK profile";

std::filesystem::path rgbProfile() {
    return cmykpattern::machineFile("/usr/share/color/icc/sRGB.icc");
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> (*bytes)();
    const char* message;
};
void PrintTo(const RefusedCase& test, std::ostream* os) {
    *os << test.name;
}

class RefusedProfile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProfile, FailsWithItsMessageAndTheHostWayIsNotTried) {
    const VRect bounds{0, 0, 2, 3};
    CaptureFixture capture{cmykpattern::fullRangeDocument(bounds, GetParam().bytes()),
                           simhost::Request{}.region(bounds).dirty(0).selection(0)};
    simhost::SimulatedHost& host = capture.host();

    const simhost::RunReport report = capture.run();

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, GetParam().message);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_EQ(colorSuiteCalls(host.log(), simhost::Operation::AcquireSuite), 0u);
    EXPECT_EQ(host.log().count(simhost::Operation::Convert8), 0u);
    EXPECT_FALSE(std::filesystem::exists(capture.file("source.rgba")));
    EXPECT_FALSE(std::filesystem::exists(capture.file("native-result.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, RefusedProfile,
    ::testing::Values(RefusedCase{"Noise", [] { return noise(4096); }, kCannotOpen},
                      RefusedCase{"Text", [] { return std::vector<std::uint8_t>{'n', 'o', ' ', 'I', 'C', 'C'}; },
                                  kCannotOpen},
                      RefusedCase{"HeaderCutShort", [] { return realProfilePrefix(100); }, kCannotOpen},
                      RefusedCase{"RgbProfile", [] { return cmykpattern::readFileOrThrow(rgbProfile()); },
                                  "Cannot create CMYK to sRGB transform"}),
    CaseName{});

} // namespace
} // namespace colortest
