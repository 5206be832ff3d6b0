// The module reads nothing past the end of a host structure: with every
// structure the host hands over ending exactly where an inaccessible page
// begins (the record, the document description, each channel descriptor,
// the suite tables, the error string), a capture of each kind and a failing
// capture run to their end without a fault, and give what they give with
// the structures on the heap.
#include <gtest/gtest.h>

#include <string>

#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace reliability {
namespace {

struct Outcome {
    simhost::RunReport report;
    OutputFiles files;
};

Outcome capture(const CaptureScenario& scenario, simhost::StructurePlacement placement, bool missingDirectory) {
    TempDirectory directory;
    const std::string encoded = missingDirectory ? directory.encodedPath() + "/missing" : directory.encodedPath();
    simhost::SimulatedHost host{scenario.document, scenario.request(encoded)};
    const DescribeOnFailure describeHost{host};
    host.shape().placement = placement;
    Outcome outcome{host.run(modulePluginMain()), OutputFiles::in(directory.path())};
    EXPECT_TRUE(host.contractsKept());
    return outcome;
}

class StructureBoundary : public testing::TestWithParam<NamedScenario> {};

TEST_P(StructureBoundary, CaptureAtPageEndsGivesWhatItGivesOnTheHeap) {
    const CaptureScenario scenario = GetParam().make();
    const Outcome onHeap = capture(scenario, simhost::StructurePlacement::Heap, false);
    const Outcome atPageEnds = capture(scenario, simhost::StructurePlacement::PageEnd, false);

    ASSERT_EQ(onHeap.report.result, noErr) << onHeap.report.message;
    EXPECT_EQ(atPageEnds.report.result, noErr) << atPageEnds.report.message;
    EXPECT_FALSE(atPageEnds.report.errorStringTouched);
    ASSERT_TRUE(onHeap.files.source && onHeap.files.mask && onHeap.files.record);
    EXPECT_EQ(atPageEnds.files.source, onHeap.files.source);
    EXPECT_EQ(atPageEnds.files.mask, onHeap.files.mask);
    EXPECT_EQ(atPageEnds.files.record, onHeap.files.record);
}

// The failure is found after every channel was read and converted: the
// whole road, then the report into an error string at a page end.
TEST_P(StructureBoundary, FailingCaptureAtPageEndsReportsItsMessage) {
    const CaptureScenario scenario = GetParam().make();
    const Outcome failed = capture(scenario, simhost::StructurePlacement::PageEnd, true);

    EXPECT_EQ(failed.report.result, errReportString);
    EXPECT_EQ(failed.report.message, "Cannot create output");
    EXPECT_EQ(failed.report.errorBuffer[0], 20);
}

INSTANTIATE_TEST_SUITE_P(Captures, StructureBoundary, testing::ValuesIn(namedScenarios()),
                         [](const testing::TestParamInfo<NamedScenario>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
