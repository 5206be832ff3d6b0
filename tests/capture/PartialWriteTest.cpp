// A host that reports success but writes only part of the rectangle: what it
// did not write keeps the start value, 0 in the colour lanes and 255 in the
// alpha lane and the mask. The result rectangle is not looked at, so the
// capture succeeds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::ChannelRef;

constexpr VRect kBounds{10, 20, 22, 36};
constexpr VRect kRegion{11, 22, 20, 33}; // 11 x 9
constexpr std::int32_t kWidth = 11;
constexpr std::int32_t kHeight = 9;

struct PartialCase {
    const char* name;
    ChannelRef channel;
    std::int32_t lane; // of sourcePixels; -1 for the mask
    VRect written;     // destination coordinates; empty: nothing written
};

// Failure messages name the case.
void PrintTo(const PartialCase& c, std::ostream* os) {
    *os << c.name;
}

class PartialWrite : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialWrite, UnwrittenBytesKeepTheirStartValue) {
    const PartialCase& c = GetParam();
    CaptureFixture capture{simhost::HostDocument::rgb(kBounds, {.transparency = true, .selection = true}),
                           simhost::Request{}.region(kRegion).selection(1)};
    simhost::SimulatedHost& host = capture.host();
    host.addFault({.operation = simhost::Operation::ReadPixels, .channel = c.channel, .onlyRect = c.written});

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    std::vector<std::uint8_t> pixels = simhost::expectedSourcePixels(host.document(), kRegion);
    std::vector<std::uint8_t> mask = simhost::expectedSelectionMask(host.document(), kRegion, true);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const bool written =
                y >= c.written.top && y < c.written.bottom && x >= c.written.left && x < c.written.right;
            const auto at = static_cast<std::size_t>(y * kWidth + x);
            if (written) {
                continue;
            }
            if (c.lane < 0) {
                mask[at] = 255;
            } else {
                pixels[4 * at + static_cast<std::size_t>(c.lane)] = c.lane == 3 ? 255 : 0;
            }
        }
    }
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")), pixels);
    EXPECT_EQ(readFileBytes(capture.file("selection.mask")), mask);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, PartialWrite,
    ::testing::Values(PartialCase{"RedNothing", ChannelRef::composite(0), 0, {0, 0, 0, 0}},
                      PartialCase{"GreenFirstThreeRows", ChannelRef::composite(1), 1, {0, 0, 3, kWidth}},
                      PartialCase{"BlueInnerRectangle", ChannelRef::composite(2), 2, {2, 3, 7, 8}},
                      PartialCase{"TransparencyLeftColumns", ChannelRef::transparency(), 3, {0, 0, kHeight, 4}},
                      PartialCase{"SelectionLastRows", ChannelRef::selection(), -1, {6, 0, kHeight, kWidth}}),
    [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
