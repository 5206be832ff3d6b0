// Natively, every colour-engine call of a capture through the embedded
// profile fails in turn, through the engine substitute's control: the host
// must get the step's message, the engine must have closed exactly what it
// had opened, in reverse order, and the host must have been asked for
// nothing after the failure but to take back its descriptor and suite. The
// Windows build meets the real engine, which cannot be told to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/native/ColorEngineTestSeam.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/EngineCallMessages.h"
#include "tests/support/EngineRecording.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace reliability {
namespace {

using icm::substitute::CallRecord;
using EngineOperation = icm::substitute::Operation;

// The releases the engine must see after a failure at `failedAt`: every
// handle opened or created before it, in reverse order.
std::vector<CallRecord> releasesOf(const std::vector<CallRecord>& calls, std::size_t failedAt) {
    std::vector<CallRecord> releases;
    for (std::size_t i = 0; i < failedAt; ++i) {
        const CallRecord& call = calls[i];
        if (!call.succeeded) {
            continue;
        }
        CallRecord release{};
        release.handle = call.handle;
        if (call.operation == EngineOperation::openColorProfile) {
            release.operation = EngineOperation::closeColorProfile;
        } else if (call.operation == EngineOperation::createMultiProfileTransform) {
            release.operation = EngineOperation::deleteColorTransform;
        } else {
            continue;
        }
        releases.insert(releases.begin(), release);
    }
    return releases;
}

std::string describe(const std::vector<CallRecord>& calls) {
    std::string text;
    for (const CallRecord& call : calls) {
        text += std::string("\n  ") + icm::substitute::operationName(call.operation) + " handle " +
                std::to_string(call.handle) + (call.succeeded ? "" : " (failed)");
    }
    return text;
}

TEST(EngineFaultSweep, EveryEngineCallFailsInTurn) {
    EngineRecording recording;
    auto& engine = icm::substitute::controller();
    const CaptureScenario scenario = cmykProfileScenario();

    TempDirectory goodDirectory;
    simhost::SimulatedHost good{scenario.document, scenario.request(goodDirectory.encodedPath())};
    {
        const DescribeOnFailure describeGood{good};
        ASSERT_EQ(good.run(modulePluginMain()).result, 0);
    }
    const std::vector<CallRecord> plan = engine.calls;
    ASSERT_EQ(engine.liveProfiles, 0);
    ASSERT_EQ(engine.liveTransforms, 0);
    // Two opens, the sRGB lookup, the transform, four chunks, and the three releases.
    ASSERT_EQ(plan.size(), 11u) << describe(plan);

    // DeleteColorTransform and CloseColorProfile give the module no result to
    // look at, so they offer no failure; that each runs once per handle is
    // checked after every failure below.
    const auto withoutResult = static_cast<std::size_t>(std::count_if(
        plan.begin(), plan.end(), [](const CallRecord& call) { return engineFailureMessage(call).empty(); }));
    const std::vector<EngineFailure> failures = recording.failures(); // before fail() forgets the calls
    std::size_t injected = 0;
    for (const EngineFailure& failure : failures) {
        const std::size_t index = failure.index;
        const CallRecord& planned = plan[index];
        SCOPED_TRACE("engine call #" + std::to_string(index) + " " + failure.call);

        recording.fail(failure);
        TempDirectory directory;
        placeEarlierRecord(directory.path());
        simhost::SimulatedHost host{scenario.document, scenario.request(directory.encodedPath())};
        const DescribeOnFailure describeHost{host};
        const simhost::RunReport report = host.run(modulePluginMain());
        ++injected;

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, failure.message);
        EXPECT_FALSE(report.exceptionEscaped);

        // The engine: the same calls up to the failure, then only releases.
        ASSERT_GT(engine.calls.size(), index) << describe(engine.calls);
        for (std::size_t i = 0; i < index; ++i) {
            EXPECT_EQ(engine.calls[i].operation, plan[i].operation) << describe(engine.calls);
        }
        EXPECT_EQ(engine.calls[index].operation, planned.operation);
        EXPECT_FALSE(engine.calls[index].succeeded);
        const std::vector<CallRecord> releases = releasesOf(engine.calls, index);
        ASSERT_EQ(engine.calls.size(), index + 1 + releases.size()) << describe(engine.calls);
        for (std::size_t i = 0; i < releases.size(); ++i) {
            const CallRecord& seen = engine.calls[index + 1 + i];
            EXPECT_EQ(seen.operation, releases[i].operation) << describe(engine.calls);
            EXPECT_EQ(seen.handle, releases[i].handle) << describe(engine.calls);
        }
        EXPECT_EQ(engine.liveProfiles, 0);
        EXPECT_EQ(engine.liveTransforms, 0);

        // The host: the four colour reads, no fallback to its colour suite,
        // nothing more read, everything given back.
        EXPECT_TRUE(host.contractsKept());
        EXPECT_TRUE(givenBackInReverseOrder(host.log()));
        EXPECT_EQ(host.log().count(simhost::Operation::ReadPixels), 4u);
        EXPECT_EQ(host.log().count(simhost::Operation::AcquireSuite), 1u);
        EXPECT_TRUE(onlyGivenBackAfter(host.log(), lastReadIndex(host.log())));
        EXPECT_EQ(report.record.dirty, requestDirty);
        EXPECT_TRUE(nothingWrittenOverEarlierRecord(directory.path()));
    }
    EXPECT_EQ(injected + withoutResult, plan.size());
    std::cout << "[figures] cmyk_profile: " << plan.size() << " engine calls, " << injected
              << " injected engine failures, " << withoutResult << " releases without a result\n";
}

} // namespace
} // namespace reliability
