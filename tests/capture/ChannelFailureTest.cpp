// Captures that fail while the channels are read: a channel or port that is
// missing, or a read the host refuses. Each ends with its message and result
// -30904, after exactly the reads that came before the failure; the capture's
// buffers are given back, and the output directory keeps the files of an
// earlier capture as they were, with no new result record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "simhost/SimulatedHost.h"
#include "tests/capture/ReadLog.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/DirectoryTree.h"
#include "tests/support/HeapUsage.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::HostDocument;
using simhost::Operation;

constexpr std::int16_t kReportedWithMessage = -30904;

constexpr VRect kBounds{5, 3, 75, 70};
constexpr VRect kRegion{8, 4, 72, 68};        // 64 x 64
constexpr std::int64_t kPixelCount = 64 * 64; // the smaller buffer, selectionMask

// The heap checks below compare against the size of the smaller buffer: the
// probe must see a block of that size.
TEST(HeapProbe, SeesABlockOfTheSizeOfTheSmallerBuffer) {
    std::unique_ptr<std::uint8_t[]> block;
    const std::int64_t growth = heapGrowthOver([&] { block = std::make_unique<std::uint8_t[]>(kPixelCount); });
    EXPECT_GE(growth, kPixelCount);
}

HostDocument rgb() {
    return HostDocument::rgb(kBounds, {.transparency = true, .selection = true});
}
HostDocument cmyk() {
    return HostDocument::cmyk(kBounds, {.transparency = true, .selection = true});
}
void eraseComposite(HostDocument& document, std::size_t index) {
    document.composite->erase(document.composite->begin() + static_cast<std::ptrdiff_t>(index));
}

struct FailureCase {
    const char* name;
    std::function<HostDocument()> document;
    std::optional<simhost::Fault> fault;
    const char* message;
    const char* reads; // the nodes read before the failure, in order
    bool converted;    // the colours were converted before the failure
};

// Failure messages name the case.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedRead : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedRead, EndsTheCaptureAndLeavesTheDirectoryAsItWas) {
    const FailureCase& c = GetParam();
    CaptureFixture capture{c.document(), simhost::Request{}.region(kRegion).selection(1)};
    simhost::SimulatedHost& host = capture.host();
    writeFileBytes(capture.file("source.rgba"), "earlier source.rgba");
    writeFileBytes(capture.file("selection.mask"), "earlier selection.mask");
    writeFileBytes(capture.file("native-result.json"), R"({"ok":true,"width":2,"height":9,"protocol":1})");
    if (c.fault) {
        host.addFault(*c.fault);
    }
    // A first run lets the host's call log reach its size, so the measured
    // run shows only what the module keeps.
    capture.run();
    const TreeSnapshot before = snapshotDirectory(capture.directory().path());

    simhost::RunReport report;
    const std::int64_t heapGrowth = heapGrowthOver([&] { report = capture.run(); });

    EXPECT_EQ(report.result, kReportedWithMessage);
    EXPECT_EQ(report.message, c.message);
    EXPECT_FALSE(report.exceptionEscaped);
    EXPECT_EQ(channelsRead(host.log()), c.reads);
    EXPECT_EQ(host.log().count(Operation::Convert8) > 0, c.converted);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_LT(heapGrowth, kPixelCount) << "the capture's buffers were not all given back";
    const TreeSnapshot after = snapshotDirectory(capture.directory().path());
    EXPECT_EQ(after, before) << describe(after);
}

// Types 1 to 3 on a CMYK document, 4 to 7 nowhere.
HostDocument cmykWithRgbTypes() {
    HostDocument document = cmyk();
    for (std::size_t i = 0; i < document.composite->size(); ++i) {
        (*document.composite)[i].type = static_cast<std::int16_t>(i % 3 + 1);
    }
    return document;
}

// The nth read of the capture, counted over all its reads, returns `result`.
simhost::Fault failingRead(int nth, std::int16_t result) {
    return {.operation = Operation::ReadPixels, .nth = nth, .result = result};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRead,
    ::testing::Values(
        // Missing channels: the reads before the missing one are made.
        FailureCase{"NoRed", [] { auto d = rgb(); eraseComposite(d, 0); return d; }, std::nullopt,
                    "Missing channel port", "", false},
        FailureCase{"NoGreen", [] { auto d = rgb(); eraseComposite(d, 1); return d; }, std::nullopt,
                    "Missing channel port", "composite[0]", false},
        FailureCase{"NoBlue", [] { auto d = rgb(); eraseComposite(d, 2); return d; }, std::nullopt,
                    "Missing channel port", "composite[0] composite[1]", false},
        FailureCase{"NoMergedList", [] { auto d = rgb(); d.composite.reset(); return d; }, std::nullopt,
                    "Missing channel port", "", false},
        FailureCase{"OnlyTypesOfNoColour",
                    [] {
                        auto d = rgb();
                        (*d.composite)[0].type = 0;
                        (*d.composite)[1].type = 8;
                        (*d.composite)[2].type = 99;
                        return d;
                    },
                    std::nullopt, "Missing channel port", "", false},
        FailureCase{"CmykDocumentWithRgbTypes", cmykWithRgbTypes, std::nullopt, "Missing channel port", "", false},
        FailureCase{"CmykWithoutBlack", [] { auto d = cmyk(); eraseComposite(d, 3); return d; }, std::nullopt,
                    "Missing channel port", "composite[0] composite[1] composite[2]", false},
        // Nodes without a port.
        FailureCase{"GreenWithoutPort", [] { auto d = rgb(); (*d.composite)[1].hasPort = false; return d; },
                    std::nullopt, "Missing channel port", "composite[0]", false},
        FailureCase{"TransparencyWithoutPort", [] { auto d = rgb(); d.transparency->hasPort = false; return d; },
                    std::nullopt, "Missing channel port", "composite[0] composite[1] composite[2]", false},
        FailureCase{"CmykTransparencyWithoutPortAfterTheConversion",
                    [] { auto d = cmyk(); d.transparency->hasPort = false; return d; }, std::nullopt,
                    "Missing channel port", "composite[0] composite[1] composite[2] composite[3]", true},
        FailureCase{"SelectionWithoutPort", [] { auto d = rgb(); d.selection->hasPort = false; return d; },
                    std::nullopt, "Missing channel port",
                    "composite[0] composite[1] composite[2] transparency", false},
        // The host refuses a read: its 16-bit code in signed decimal.
        FailureCase{"RedRefused", rgb, failingRead(1, -1), "ReadPixels: -1",
                    "composite[0]", false},
        FailureCase{"GreenRefused", rgb, failingRead(2, -9), "ReadPixels: -9",
                    "composite[0] composite[1]", false},
        FailureCase{"BlueRefusedWithAPositiveCode", rgb, failingRead(3, 32767),
                    "ReadPixels: 32767", "composite[0] composite[1] composite[2]", false},
        FailureCase{"TransparencyRefusedWithTheLowestCode", rgb, failingRead(4, -32768),
                    "ReadPixels: -32768", "composite[0] composite[1] composite[2] transparency", false},
        FailureCase{"SelectionRefused", rgb, failingRead(5, 1), "ReadPixels: 1",
                    "composite[0] composite[1] composite[2] transparency selection", false},
        FailureCase{"CmykBlackRefusedBeforeTheConversion", cmyk, failingRead(4, -108),
                    "ReadPixels: -108", "composite[0] composite[1] composite[2] composite[3]", false},
        FailureCase{"CmykTransparencyRefusedAfterTheConversion", cmyk,
                    failingRead(5, -1715), "ReadPixels: -1715",
                    "composite[0] composite[1] composite[2] composite[3] transparency", true}),
    [](const auto& instance) { return std::string(instance.param.name); });
// clang-format on

} // namespace
