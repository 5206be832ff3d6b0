// The module driven through the simulated host from request to files: the
// host's document, request, reader and accounting line up with what the
// module writes.
#include <gtest/gtest.h>

#include <string>

#include "request/RequestKeys.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::Operation;

constexpr VRect documentBounds{10, 20, 18, 30}; // top 10, left 20: away from the origin
constexpr VRect region{12, 22, 15, 27};         // 5 x 3 pixels inside it

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(CaptureThroughHost, RgbRegionAwayFromTheOriginArrivesByteForByte) {
    CaptureFixture capture{simhost::HostDocument::rgb(documentBounds, {.transparency = true, .selection = true}),
                           simhost::Request{}.region(region).dirty(0).selection(1)};
    simhost::SimulatedHost& host = capture.host();

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    EXPECT_FALSE(report.errorStringTouched);
    EXPECT_FALSE(report.dataTouched);
    EXPECT_EQ(report.record.dirty, 0);

    const auto pixels = readFileBytes(capture.file("source.rgba"));
    const auto mask = readFileBytes(capture.file("selection.mask"));
    ASSERT_EQ(pixels.size(), 5u * 3u * 4u);
    ASSERT_EQ(mask.size(), 5u * 3u);
    // Straight from the pattern, pixel (x, y) of the region at 4 * (y * 5 + x).
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 5 + x);
            const std::int32_t docX = region.left + x;
            const std::int32_t docY = region.top + y;
            EXPECT_EQ(pixels[4 * at + 0], simhost::patternSample(ctRed, docX, docY)) << x << "," << y;
            EXPECT_EQ(pixels[4 * at + 1], simhost::patternSample(ctGreen, docX, docY)) << x << "," << y;
            EXPECT_EQ(pixels[4 * at + 2], simhost::patternSample(ctBlue, docX, docY)) << x << "," << y;
            EXPECT_EQ(pixels[4 * at + 3], simhost::patternSample(simhost::transparencyPatternId, docX, docY));
            EXPECT_EQ(mask[at], simhost::patternSample(simhost::selectionPatternId, docX, docY));
        }
    }
    EXPECT_EQ(pixels, simhost::expectedSourcePixels(host.document(), region));
    EXPECT_EQ(mask, simhost::expectedSelectionMask(host.document(), region, true));
    EXPECT_EQ(text(readFileBytes(capture.file("native-result.json"))),
              R"({"ok":true,"width":5,"height":3,"protocol":1})");

    // Every read asked for the region itself, once per channel.
    const auto reads = host.log().of(Operation::ReadPixels);
    ASSERT_EQ(reads.size(), 5u);
    for (const simhost::Call& read : reads) {
        EXPECT_EQ(read.scaling.sourceRect.top, region.top);
        EXPECT_EQ(read.scaling.sourceRect.left, region.left);
        EXPECT_EQ(read.scaling.sourceRect.bottom, region.bottom);
        EXPECT_EQ(read.scaling.sourceRect.right, region.right);
    }
    EXPECT_EQ(host.descriptorsMade(), 1);
    EXPECT_EQ(host.descriptorsFreed(), 1);
}

TEST(CaptureThroughHost, ReadPixelsFailureIsReportedAndEverythingIsGivenBack) {
    CaptureFixture capture{simhost::HostDocument::rgb(documentBounds, {.selection = true}),
                           simhost::Request{}.region(region).dirty(1)};
    simhost::SimulatedHost& host = capture.host();
    host.addFault({.operation = Operation::ReadPixels, .nth = 2, .result = -9});

    const simhost::RunReport report = capture.run();

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, "ReadPixels: -9");
    // The byte after the message keeps the host's sentinel.
    EXPECT_EQ(report.errorBuffer[1 + report.message.size()], simhost::sentinel::errorStringByte);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_EQ(host.log().count(Operation::ReadPixels), 2u);
    EXPECT_TRUE(readFileBytes(capture.file("source.rgba")).empty());
    EXPECT_TRUE(readFileBytes(capture.file("native-result.json")).empty());
}

// Fails every host call of a good capture in turn: whichever call fails, the
// host gets a message or (for the calls whose result the module ignores) a
// success, and is left holding nothing. This is also the proof that any log
// index can be failed.
TEST(CaptureThroughHost, EveryLoggedCallCanBeFailedInTurn) {
    TempDirectory dir;
    const simhost::HostDocument document = simhost::HostDocument::cmyk(documentBounds, {.transparency = true});
    const simhost::Request request = simhost::Request{}.outputDirectory(dir.encodedPath()).region(region).selection(0);

    simhost::SimulatedHost good{document, request};
    {
        const DescribeOnFailure describeGood{good};
        ASSERT_EQ(good.run(modulePluginMain()).result, 0);
    }
    const std::size_t calls = good.log().size();
    ASSERT_GT(calls, 10u);

    for (std::size_t index = 0; index < calls; ++index) {
        simhost::SimulatedHost host{document, request};
        const DescribeOnFailure describeHost{host};
        host.addFault(simhost::faultAt(good.log(), index));
        const simhost::RunReport report = host.run(modulePluginMain());
        ASSERT_GT(host.log().size(), index) << "call #" << index;
        const simhost::Call& failed = host.log()[index];
        EXPECT_TRUE(failed.injected) << "call #" << index;
        const bool ignored = failed.operation == Operation::Free || failed.operation == Operation::ReleaseSuite;
        if (ignored) {
            EXPECT_EQ(report.result, 0) << "call #" << index;
        } else {
            EXPECT_EQ(report.result, errReportString) << "call #" << index;
            EXPECT_NE(report.message.find(std::to_string(simhost::defaultFailureCode(failed.operation))),
                      std::string::npos)
                << report.message;
        }
        EXPECT_TRUE(host.contractsKept()) << "call #" << index;
    }
}

} // namespace
