// The region and document tests of the request, through PluginMain. An
// accepted request goes on to its first pixel read, which the host fails:
// so a large region is proven accepted without a large document, and the
// read shows the region handed over unclipped.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "simhost/SimulatedHost.h"
#include "tests/support/CaptureFixture.h"

namespace {

using simhost::Operation;

constexpr VRect kBounds{10, 20, 18, 30}; // 10 x 8, away from the origin

constexpr char kRegionMessage[] = "Capture region invalid or too large";
constexpr char kDocumentMessage[] = "Native capture requires RGB or CMYK 8-bit";
constexpr char kAccepted[] = "ReadPixels: -9";

// Channels without samples: the document is never read, only described.
simhost::HostDocument describedDocument(std::int32_t mode, std::int32_t depth, const VRect& bounds) {
    simhost::HostDocument document;
    document.imageMode = mode;
    document.depth = depth;
    document.bounds = bounds;
    document.composite.emplace();
    const std::int16_t first = mode == plugInModeCMYKColor ? ctCyan : ctRed;
    const std::int16_t last = mode == plugInModeCMYKColor ? ctBlack : ctBlue;
    for (std::int16_t type = first; type <= last; ++type) {
        document.composite->push_back(simhost::Channel{type, true, {}});
    }
    return document;
}

struct Case {
    const char* name;
    VRect region; // top, left, bottom, right
    const char* message;
    VRect bounds = kBounds;
    std::int32_t mode = plugInModeRGBColor;
    std::int32_t depth = 8;
};

TEST(RequestRegion, RegionThenModeAndDepthAreCheckedAgainstTheDocument) {
    // clang-format off
    const Case cases[] = {
        {"equal to the bounds", kBounds, kAccepted},
        {"left edge one out", {10, 19, 18, 30}, kRegionMessage},
        {"top edge one out", {9, 20, 18, 30}, kRegionMessage},
        {"right edge one out", {10, 20, 18, 31}, kRegionMessage},
        {"bottom edge one out", {10, 20, 19, 30}, kRegionMessage},
        {"left equals right", {10, 25, 18, 25}, kRegionMessage},
        {"top equals bottom", {12, 20, 12, 30}, kRegionMessage},
        {"right before left", {10, 27, 18, 22}, kRegionMessage},
        {"4,096 x 4,096", {0, 0, 4096, 4096}, kAccepted, {0, 0, 4096, 4096}},
        {"4,097 x 4,096", {0, 0, 4096, 4097}, kRegionMessage, {0, 0, 4097, 4097}},
        {"4,096 x 4,097", {0, 0, 4097, 4096}, kRegionMessage, {0, 0, 4097, 4097}},
        {"one row of 16,777,216", {0, 0, 1, 16'777'216}, kAccepted, {0, 0, 1, 16'777'216}},
        {"one row of 16,777,217", {0, 0, 1, 16'777'217}, kRegionMessage, {0, 0, 1, 16'777'217}},
        {"65,536 x 65,536 (0 in 32 bits)", {0, 0, 65'536, 65'536}, kRegionMessage, {0, 0, 65'536, 65'536}},
        {"full int32 width", {10, INT32_MIN, 11, INT32_MAX}, kRegionMessage},
        // Wrapped differences would give 1 here, with every edge inside the bounds.
        {"top INT32_MAX, bottom INT32_MIN", {INT32_MAX, 22, INT32_MIN, 27}, kRegionMessage},
        {"left INT32_MAX, right INT32_MIN", {12, INT32_MAX, 14, INT32_MIN}, kRegionMessage},
        {"far corner of a document spanning int32",
         {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}, kAccepted, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"8-bit CMYK", {12, 22, 15, 27}, kAccepted, kBounds, plugInModeCMYKColor},
        {"16-bit RGB", {12, 22, 15, 27}, kDocumentMessage, kBounds, plugInModeRGBColor, 16},
        {"16-bit CMYK", {12, 22, 15, 27}, kDocumentMessage, kBounds, plugInModeCMYKColor, 16},
        {"1-bit RGB", {12, 22, 15, 27}, kDocumentMessage, kBounds, plugInModeRGBColor, 1},
        {"8-bit grayscale", {12, 22, 15, 27}, kDocumentMessage, kBounds, 1},
        {"16-bit RGB, region out", {12, 22, 15, 31}, kRegionMessage, kBounds, plugInModeRGBColor, 16},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture{describedDocument(c.mode, c.depth, c.bounds),
                               simhost::Request{}.region(c.region).dirty(0).selection(0)};
        // An accepted region fails at its first pixel read, before any file.
        capture.host().addFault({.operation = Operation::ReadPixels, .nth = 1, .result = -9});

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.record.dirty, 0);
        EXPECT_TRUE(capture.directoryIsEmpty());
        EXPECT_TRUE(capture.host().contractsKept());
        const std::vector<simhost::Call> reads = capture.host().log().of(Operation::ReadPixels);
        if (std::string_view(c.message) != kAccepted) {
            EXPECT_TRUE(reads.empty());
            continue;
        }
        ASSERT_EQ(reads.size(), 1u);
        const VRect& source = reads[0].scaling.sourceRect;
        EXPECT_EQ(source.top, c.region.top);
        EXPECT_EQ(source.left, c.region.left);
        EXPECT_EQ(source.bottom, c.region.bottom);
        EXPECT_EQ(source.right, c.region.right);
    }
}

} // namespace
