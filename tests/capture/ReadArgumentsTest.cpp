// What the module asks of the host for each channel: one read covering the
// whole region, delivered unscaled straight into the channel's byte lane of
// the capture buffer; and the bytes that arrive in the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/ChannelPort.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/capture/ReadLog.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::ChannelRef;
using simhost::HostDocument;
using simhost::Operation;

// 10 x 8 pixels with the top-left corner at document pixel (20, 10).
constexpr VRect kBounds{10, 20, 18, 30};

struct ExpectedRead {
    ChannelRef channel;
    std::int32_t bytesPerPixel; // 4: sourcePixels, 1: selectionMask
    std::int32_t lane;
};

const ExpectedRead kRed{ChannelRef::composite(0), 4, 0};
const ExpectedRead kGreen{ChannelRef::composite(1), 4, 1};
const ExpectedRead kBlue{ChannelRef::composite(2), 4, 2};
const ExpectedRead kAlpha{ChannelRef::transparency(), 4, 3};
const ExpectedRead kMask{ChannelRef::selection(), 1, 0};
const ExpectedRead kCyan{ChannelRef::composite(0), 4, 0};
const ExpectedRead kMagenta{ChannelRef::composite(1), 4, 1};
const ExpectedRead kYellow{ChannelRef::composite(2), 4, 2};
const ExpectedRead kBlack{ChannelRef::composite(3), 4, 3};

struct ReadCase {
    const char* name;
    std::int32_t mode;
    simhost::Extras extras;
    VRect region;
    std::optional<Boolean> pSel; // nullopt: the key is absent
    std::vector<ExpectedRead> reads;
};

// Failure messages name the case.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ChannelReads, OneUnscaledReadPerChannelIntoItsLane) {
    const ReadCase& c = GetParam();
    CaptureFixture capture{c.mode == 4 ? HostDocument::cmyk(kBounds, c.extras) : HostDocument::rgb(kBounds, c.extras),
                           simhost::Request{}.region(c.region)};
    simhost::SimulatedHost& host = capture.host();
    if (c.pSel) {
        host.request().selection(*c.pSel);
    }

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    const std::int32_t width = c.region.right - c.region.left;
    const std::int32_t height = c.region.bottom - c.region.top;
    const std::vector<simhost::Call> reads = host.log().of(Operation::ReadPixels);
    ASSERT_EQ(reads.size(), c.reads.size());
    const void* pixelBuffer = nullptr;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const simhost::Call& read = reads[i];
        const ExpectedRead& expected = c.reads[i];
        SCOPED_TRACE("read " + std::to_string(i) + ": " + read.describe());
        ASSERT_TRUE(read.knownPort);
        EXPECT_EQ(simhost::describe(read.channel), simhost::describe(expected.channel));
        EXPECT_EQ(describe(read.scaling.sourceRect), describe(c.region));
        EXPECT_EQ(describe(read.scaling.destinationRect), describe({0, 0, height, width}));
        EXPECT_EQ(describe(read.writeRect), describe({0, 0, height, width}));
        EXPECT_EQ(read.memory.rowBits, width * expected.bytesPerPixel * 8);
        EXPECT_EQ(read.memory.colBits, expected.bytesPerPixel * 8);
        EXPECT_EQ(read.memory.bitOffset, expected.lane * 8);
        EXPECT_EQ(read.memory.depth, 8);
        // Every lane of sourcePixels is reached from the buffer's first byte;
        // the lane is in bitOffset alone.
        if (expected.bytesPerPixel == 4) {
            if (pixelBuffer == nullptr) {
                pixelBuffer = read.memory.data;
            }
            EXPECT_EQ(read.memory.data, pixelBuffer);
        } else {
            EXPECT_NE(read.memory.data, pixelBuffer);
        }
    }
    if (c.mode == 4) {
        // The conversion comes after the four colour reads and before any
        // other: until then lane 3 holds black, not the transparency.
        const std::vector<Operation> operations = host.log().operations();
        std::vector<std::size_t> readAt;
        std::vector<std::size_t> convertAt;
        for (std::size_t i = 0; i < operations.size(); ++i) {
            if (operations[i] == Operation::ReadPixels) {
                readAt.push_back(i);
            } else if (operations[i] == Operation::Convert8) {
                convertAt.push_back(i);
            }
        }
        ASSERT_FALSE(convertAt.empty());
        EXPECT_GT(convertAt.front(), readAt[3]);
        if (readAt.size() > 4) {
            EXPECT_LT(convertAt.back(), readAt[4]);
        }
    }

    const bool includeSelection = c.pSel.value_or(1) != 0;
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")), simhost::expectedSourcePixels(host.document(), c.region));
    EXPECT_EQ(readFileBytes(capture.file("selection.mask")),
              simhost::expectedSelectionMask(host.document(), c.region, includeSelection));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Captures, ChannelReads,
    ::testing::Values(
        ReadCase{"RegionAwayFromTheOrigin", 3, {.transparency = true, .selection = true}, {12, 22, 15, 27}, 1,
                 {kRed, kGreen, kBlue, kAlpha, kMask}},
        // rowBits equals colBits: 32 for the pixels, 8 for the mask.
        ReadCase{"OnePixelAtTheLastCorner", 3, {.transparency = true, .selection = true}, {17, 29, 18, 30}, 1,
                 {kRed, kGreen, kBlue, kAlpha, kMask}},
        ReadCase{"WholeDocument", 3, {.transparency = true, .selection = true}, kBounds, std::nullopt,
                 {kRed, kGreen, kBlue, kAlpha, kMask}},
        ReadCase{"OneColumn", 3, {.transparency = true, .selection = true}, {10, 24, 18, 25}, 1,
                 {kRed, kGreen, kBlue, kAlpha, kMask}},
        // No transparency node: nothing read for lane 3, which stays 255.
        ReadCase{"NoTransparency", 3, {.selection = true}, {11, 21, 16, 29}, 1, {kRed, kGreen, kBlue, kMask}},
        // The document has a selection, but the script does not want it: it
        // is not read, and the mask stays 255.
        ReadCase{"SelectionNotRequested", 3, {.transparency = true, .selection = true}, {11, 21, 16, 29}, 0,
                 {kRed, kGreen, kBlue, kAlpha}},
        ReadCase{"NoSelectionChannelNotRequested", 3, {.transparency = true}, {11, 21, 16, 29}, 0,
                 {kRed, kGreen, kBlue, kAlpha}},
        // Cyan to black into lanes 0 to 3, then the transparency over black's
        // lane once the colours are converted.
        ReadCase{"CmykLanes", 4, {.transparency = true, .selection = true}, {12, 22, 15, 27}, 1,
                 {kCyan, kMagenta, kYellow, kBlack, kAlpha, kMask}},
        ReadCase{"CmykWithoutTransparency", 4, {.selection = true}, {12, 22, 15, 27}, 0,
                 {kCyan, kMagenta, kYellow, kBlack}}),
    [](const auto& instance) { return std::string(instance.param.name); });
// clang-format on

} // namespace
