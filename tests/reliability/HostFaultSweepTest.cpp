// Every host call of a good capture fails in turn: the RGB capture, the CMYK
// capture through the host's colour-space suite and the CMYK capture through
// the embedded profile. For each failure the host must get the failing
// call's label and code (or, for the calls whose result does not matter, a
// capture that still succeeds), everything it gave back in reverse order,
// no host call but releases after the failure, no output over an earlier
// record, and the dirty flag the request had set by then.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/FourCharCode.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostCallLabels.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/CallPositions.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace reliability {
namespace {

using simhost::Call;
using simhost::RunReport;
using simhost::SimulatedHost;

class HostFaultSweep : public testing::TestWithParam<NamedScenario> {};

TEST_P(HostFaultSweep, EveryLoggedHostCallFailsInTurn) {
    const CaptureScenario scenario = GetParam().make();

    TempDirectory goodDirectory;
    SimulatedHost good{scenario.document, scenario.request(goodDirectory.encodedPath())};
    std::optional<DescribeOnFailure> describeGood{std::in_place, good};
    const RunReport goodReport = good.run(modulePluginMain());
    ASSERT_EQ(goodReport.result, 0) << goodReport.message;
    ASSERT_TRUE(good.contractsKept());
    CaptureOutput clean;
    if (scenario.conversion == Conversion::DocumentIcc) {
        const OutputFiles files = OutputFiles::in(goodDirectory.path());
        ASSERT_TRUE(files.source && files.mask && files.record);
        clean = CaptureOutput{*files.source, *files.mask, std::string(files.record->begin(), files.record->end())};
    } else {
        clean = expectedOutput(scenario);
        ASSERT_TRUE(outputIs(goodDirectory.path(), clean));
    }

    const simhost::CallLog& plan = good.log();
    // The plan reaches every checked host operation of its kind of capture.
    std::set<std::string> labels;
    for (const Call& call : plan.calls()) {
        labels.insert(checkedLabel(call).value_or("(result not looked at)"));
    }
    std::set<std::string> expected{"Acquire descriptor suite",
                                   "Read request",
                                   "Saved state",
                                   "Output path length",
                                   "Output path",
                                   "Left",
                                   "Top",
                                   "Right",
                                   "Bottom",
                                   "Selection flag",
                                   "Selection state",
                                   "ReadPixels",
                                   "(result not looked at)"};
    if (scenario.conversion == Conversion::HostSuite) {
        expected.insert({"Acquire color suite", "CMYK to RGB"});
    }
    EXPECT_EQ(labels, expected);
    // Until the read of 'pDty' has succeeded the flag holds the module's 1.
    const std::size_t savedStateRead =
        firstCallOf(plan, simhost::Operation::GetBoolean, fourCharCode("pDty")).value_or(plan.size());
    ASSERT_LT(savedStateRead, plan.size());
    describeGood.reset(); // from here on each case describes its own host
    std::size_t injected = 0;
    for (std::size_t index = 0; index < plan.size(); ++index) {
        for (const bool errorString : {true, false}) {
            const Call& planned = plan[index];
            SCOPED_TRACE(scenario.name + ": call #" + std::to_string(index) + " " + planned.describe() +
                         (errorString ? "" : ", errorString null"));
            CaptureFixture capture{scenario.document, scenario.request()};
            const std::filesystem::path& directory = capture.directory().path();
            placeEarlierRecord(directory);
            SimulatedHost& host = capture.host();
            host.shape().errorString = errorString;
            host.addFault(simhost::faultAt(plan, index, injectedCode(planned, index)));

            const RunReport report = capture.run();
            ++injected;

            ASSERT_GT(host.log().size(), index);
            const Call& failed = host.log()[index];
            EXPECT_TRUE(failed.injected);
            EXPECT_TRUE(sameCallsAs(host.log(), plan, index + 1));
            EXPECT_FALSE(report.exceptionEscaped);
            EXPECT_FALSE(report.dataTouched);
            EXPECT_TRUE(host.contractsKept());
            EXPECT_TRUE(givenBackInReverseOrder(host.log()));
            EXPECT_EQ(report.record.dirty, expectedDirty(host.log()));
            EXPECT_EQ(report.record.dirty, index <= savedStateRead ? 1 : requestDirty);
            // The record fields every start call sets before anything can fail.
            EXPECT_EQ(simhost::startFieldsProblem(report.record), std::nullopt);

            if (checkedLabel(failed)) {
                if (errorString) {
                    EXPECT_EQ(report.result, errReportString);
                    EXPECT_EQ(report.message, hostFailureMessage(failed));
                    EXPECT_EQ(report.errorBuffer[1 + report.message.size()], simhost::sentinel::errorStringByte);
                } else {
                    EXPECT_EQ(report.result, exportBadParameters);
                    EXPECT_FALSE(report.errorStringTouched);
                }
                EXPECT_TRUE(onlyGivenBackAfter(host.log(), index));
                EXPECT_TRUE(nothingWrittenOverEarlierRecord(directory));
            } else {
                // A release that reports failure changes nothing for the capture.
                EXPECT_EQ(report.result, 0) << report.message;
                EXPECT_FALSE(report.errorStringTouched);
                EXPECT_TRUE(sameCallsAs(host.log(), plan, plan.size()));
                EXPECT_EQ(host.log().size(), plan.size());
                EXPECT_TRUE(outputIs(directory, clean));
            }
        }
    }
    std::cout << "[figures] " << scenario.name << ": " << plan.size() << " host calls, " << injected
              << " injected host failures\n";
}

INSTANTIATE_TEST_SUITE_P(Captures, HostFaultSweep, testing::ValuesIn(namedScenarios()),
                         [](const testing::TestParamInfo<NamedScenario>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
