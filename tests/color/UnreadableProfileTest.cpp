// Embedded profiles that the colour engine cannot open (in the Windows build
// the system's own engine): the capture fails with "Cannot open document
// CMYK profile", the host's suite is not tried, and nothing is written.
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
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace colortest {
namespace {

// A 32-bit xorshift generator with a fixed seed, so each run gets the same bytes. The seed must
// not be zero: shifts and exclusive-ors of zero give zero again, and the whole buffer would be
// zeros.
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

// The size must not exceed the file's own, because resize() would then pad with zero bytes instead
// of cutting.
std::vector<std::uint8_t> realProfilePrefix(std::size_t size) {
    std::vector<std::uint8_t> bytes = cmykpattern::readFileOrThrow(cmykpattern::realCmykProfilePath());
    bytes.resize(size);
    return bytes;
}

// The bytes come from a function, not a stored vector, so the real profile is read when its test
// runs and not while the cases are registered. A lambda converts to this pointer only if it
// captures nothing.
struct UnreadableCase {
    const char* name;
    std::vector<std::uint8_t> (*bytes)();
};
void PrintTo(const UnreadableCase& test, std::ostream* os) { *os << test.name; }

class UnreadableProfile : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableProfile, FailsToOpenAndTheHostWayIsNotTried) {
    const VRect bounds{0, 0, 2, 3};
    TempDirectory dir;
    simhost::SimulatedHost host{cmykpattern::fullRangeDocument(bounds, GetParam().bytes())};
    host.request() = simhost::Request{}.outputDirectory(dir.encodedPath()).region(bounds).dirty(0).selection(0);

    const simhost::RunReport report = host.run(modulePluginMain());

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, "Cannot open document CMYK profile");
    EXPECT_TRUE(host.contractsKept()) << host.describe();
    EXPECT_EQ(colorSuiteCalls(host.log(), simhost::Operation::AcquireSuite), 0u) << host.describe();
    EXPECT_EQ(host.log().count(simhost::Operation::Convert8), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "source.rgba"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "native-result.json"));
}

// HeaderCutShort keeps 100 bytes of a real profile, fewer than the 128 of an ICC header, so it
// begins like a valid profile but ends inside the header. Noise, at 4096 bytes, is long enough for
// a header and fails on content instead.
INSTANTIATE_TEST_SUITE_P(
    Bytes, UnreadableProfile,
    ::testing::Values(UnreadableCase{"Noise", [] { return noise(4096); }},
                      UnreadableCase{"Text", [] { return std::vector<std::uint8_t>{'n', 'o', ' ', 'I', 'C', 'C'}; }},
                      UnreadableCase{"HeaderCutShort", [] { return realProfilePrefix(100); }}),
    CaseName{});

} // namespace
} // namespace colortest
