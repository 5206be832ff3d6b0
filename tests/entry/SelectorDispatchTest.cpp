// Every selector but start: the call writes *result 0 and, except for
// prepare's maxData, changes nothing the host can see and calls nothing.
#include <gtest/gtest.h>

#include "simhost/SimulatedHost.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/ModuleUnderTest.h"

namespace {

namespace sentinel = simhost::sentinel;

// One selector and the maxData expected after the call; the sentinel there means that the field
// was left alone.
struct SelectorCase {
    std::int16_t selector;
    std::int32_t maxDataAfter;
};

// Runs the entry point once for each selector and compares the record with the sentinels field by
// field. The plain numbers and the INT16 limits cover values that match none of the named
// selectors.
TEST(SelectorDispatch, OnlyPrepareChangesTheRecordAndNoSelectorButStartCallsTheHost) {
    const SelectorCase cases[] = {
        {exportSelectorAbout, sentinel::maxData},
        {exportSelectorContinue, sentinel::maxData},
        {exportSelectorFinish, sentinel::maxData},
        {exportSelectorPrepare, 0},
        {5, sentinel::maxData},
        {-1, sentinel::maxData},
        {256 + exportSelectorStart, sentinel::maxData}, // start's low byte, but not start
        {INT16_MIN, sentinel::maxData},
        {INT16_MAX, sentinel::maxData},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector);
        // A new host for each case keeps writes and logged calls of one selector from showing up
        // in the next.
        simhost::SimulatedHost host{simhost::HostDocument::rgb({0, 0, 4, 4}, {.selection = true})};
        host.request() = simhost::Request{}.outputDirectory("unused").region(0, 0, 4, 4);
        // Declared after host, so it is destroyed first, while the host still exists.
        const DescribeOnFailure describeHost{host};

        const simhost::RunReport report = host.run(modulePluginMain(), c.selector);

        EXPECT_EQ(report.result, 0);
        // Tells a 0 that the module wrote from one that was merely there.
        EXPECT_TRUE(report.resultWritten);
        EXPECT_FALSE(report.dataTouched);
        EXPECT_FALSE(report.errorStringTouched);
        // An empty log means that the module made no call that the host records.
        EXPECT_EQ(host.log().size(), 0u);
        EXPECT_TRUE(host.contractsKept());

        const ExportRecord& r = report.record;
        // The one field whose expected value depends on the selector: 0 after prepare, otherwise
        // its sentinel.
        EXPECT_EQ(r.maxData, c.maxDataAfter);
        EXPECT_EQ(r.dirty, sentinel::dirty);
        EXPECT_EQ(r.PluginUsing32BitCoordinates, sentinel::pluginUsing32BitCoordinates);
        EXPECT_EQ(r.theRect.top, sentinel::theRect.top);
        EXPECT_EQ(r.theRect.left, sentinel::theRect.left);
        EXPECT_EQ(r.theRect.bottom, sentinel::theRect.bottom);
        EXPECT_EQ(r.theRect.right, sentinel::theRect.right);
        EXPECT_EQ(r.theRect32.top, sentinel::theRect32.top);
        EXPECT_EQ(r.theRect32.left, sentinel::theRect32.left);
        EXPECT_EQ(r.theRect32.bottom, sentinel::theRect32.bottom);
        EXPECT_EQ(r.theRect32.right, sentinel::theRect32.right);
    }
}

} // namespace
