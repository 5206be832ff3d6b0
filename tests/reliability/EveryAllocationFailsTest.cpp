// Every allocation of a start call fails in turn: the module's own and the
// standard library's on its behalf, counted by this program's replacement
// of operator new while PluginMain runs (the host's and the colour engine's
// own bookkeeping is left out). Whichever allocation fails, the host must
// get the standard library's message with errReportString (or
// exportBadParameters without an error string), everything given back, no
// leak, and no file written after the failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "entry/PluginMain.h"
#include "platform/native/ColorEngineTestSeam.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostCallLabels.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Leak checking stays on in this program whatever the build's defaults.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1";
}
#endif

namespace reliability {
namespace {

std::size_t failAt = 0;

// The module's entry point with the allocation count armed around it.
void countedPluginMain(std::int16_t selector, ExportRecord* record, std::intptr_t* data, std::int16_t* result) {
    struct Armed {
        Armed() { failingallocator::arm(failAt); }
        ~Armed() { failingallocator::disarm(); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;
    } armed; // disarmed also if an exception left the entry point
    PluginMain(selector, record, data, result);
}

// The output files at the moment of the failure, by size (-1: absent);
// taken with stat alone, which allocates nothing.
constexpr const char* outputNames[] = {"source.rgba", "selection.mask", "native-result.json"};
std::array<std::array<char, 4096>, 3> outputPaths{};
std::array<long long, 3> sizesAtFailure{};

std::array<long long, 3> outputSizes() {
    std::array<long long, 3> sizes{};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        struct stat status {};
        sizes[i] = ::stat(outputPaths[i].data(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
    }
    return sizes;
}

void noteOutputsAtFailure() {
    sizesAtFailure = outputSizes();
}

// Leaves the colour engine's and the host's own bookkeeping out of the count.
void pauseOutsideModule(bool entering) {
    static std::optional<failingallocator::Paused> paused;
    if (entering) {
        paused.emplace();
    } else {
        paused.reset();
    }
}

class AllocationSweep : public testing::Test {
protected:
    void SetUp() override {
        const char* options[] = {std::getenv("ASAN_OPTIONS"), std::getenv("LSAN_OPTIONS")};
        for (const char* text : options) {
            ASSERT_TRUE(text == nullptr || std::strstr(text, "detect_leaks=0") == nullptr)
                << "leak detection is switched off in the environment";
        }
        auto& engine = icm::substitute::controller();
        engine.reset();
        engine.record = false;
        engine.aroundCall = &pauseOutsideModule;
        failingallocator::onFailure(&noteOutputsAtFailure);
    }
    void TearDown() override {
        failingallocator::onFailure(nullptr);
        auto& engine = icm::substitute::controller();
        engine.aroundCall = nullptr;
        engine.reset();
    }
};

class AllocationFailures : public AllocationSweep, public testing::WithParamInterface<NamedScenario> {};

// Counts the allocations of one start call of `scenario` on a host that
// `prepare` sets up, then fails each of them in turn; returns how many
// there were. The start call may fail by itself (a host call the host
// fails): the allocations of its failure path are swept as well.
std::size_t sweepAllocations(const CaptureScenario& scenario,
                             const std::function<void(simhost::SimulatedHost&)>& prepare, std::int16_t cleanResult) {
    const auto& engine = icm::substitute::controller();
    TempDirectory cleanDirectory;
    simhost::SimulatedHost clean{scenario.document, scenario.request(cleanDirectory.encodedPath())};
    prepare(clean);
    clean.aroundCall(&pauseOutsideModule);
    failAt = 0;
    {
        const DescribeOnFailure describeClean{clean};
        const simhost::RunReport cleanReport = clean.run(&countedPluginMain);
        EXPECT_EQ(cleanReport.result, cleanResult) << cleanReport.message;
        EXPECT_TRUE(clean.contractsKept());
    }
    const std::size_t allocations = failingallocator::counted();
    EXPECT_GT(allocations, 0u);

    const std::string expectedMessage = std::bad_alloc().what();
    for (std::size_t n = 1; n <= allocations; ++n) {
        for (const bool errorString : {true, false}) {
            SCOPED_TRACE(scenario.name + ": allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                         (errorString ? "" : ", errorString null"));
            TempDirectory directory;
            placeEarlierRecord(directory.path());
            for (std::size_t i = 0; i < outputPaths.size(); ++i) {
                const std::string path = utf8Path(directory.path() / outputNames[i]);
                EXPECT_LT(path.size(), outputPaths[i].size());
                std::memcpy(outputPaths[i].data(), path.c_str(), std::min(path.size() + 1, outputPaths[i].size()));
            }
            sizesAtFailure.fill(-2);

            simhost::SimulatedHost host{scenario.document, scenario.request(directory.encodedPath())};
            const DescribeOnFailure describeHost{host};
            prepare(host);
            host.shape().errorString = errorString;
            host.aroundCall(&pauseOutsideModule);
            failAt = n;
            const simhost::RunReport report = host.run(&countedPluginMain);

            if (!failingallocator::failed()) {
                ADD_FAILURE() << "the allocation count differs from the clean run";
                return allocations;
            }
            if (errorString) {
                EXPECT_EQ(report.result, errReportString);
                EXPECT_EQ(report.message, expectedMessage);
            } else {
                EXPECT_EQ(report.result, exportBadParameters);
                EXPECT_FALSE(report.errorStringTouched);
            }
            EXPECT_FALSE(report.exceptionEscaped);
            EXPECT_TRUE(host.contractsKept());
            EXPECT_TRUE(givenBackInReverseOrder(host.log()));
            EXPECT_EQ(report.record.dirty, expectedDirty(host.log()));
            EXPECT_EQ(engine.liveProfiles, 0);
            EXPECT_EQ(engine.liveTransforms, 0);

            // Nothing written after the failure, and never the record.
            EXPECT_EQ(outputSizes(), sizesAtFailure);
            const OutputFiles files = OutputFiles::in(directory.path());
            EXPECT_EQ(files.record, Bytes(std::begin(earlierRecord), std::end(earlierRecord) - 1));
            if (files.source && scenario.conversion != Conversion::DocumentIcc) {
                EXPECT_EQ(*files.source, expectedOutput(scenario).source)
                    << "a pixel file written before the failure is complete";
            }
            if (files.mask) {
                EXPECT_EQ(files.mask->size(), scenario.pixelCount());
            }
        }
    }
    return allocations;
}

TEST_P(AllocationFailures, EveryAllocationOfTheStartCallFailsInTurn) {
    const CaptureScenario scenario = GetParam().make();
    const std::size_t allocations = sweepAllocations(
        scenario, [](simhost::SimulatedHost&) {}, 0);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (reported above)";
#endif
    std::cout << "[figures] " << scenario.name << ": " << allocations << " allocations in the start call, "
              << 2 * allocations << " runs with one failing\n";
}

// The failure path allocates too (the message of a failed host call):
// every allocation of a capture that fails at each host call in turn.
TEST_F(AllocationSweep, EveryAllocationOfAFailingStartCallFailsInTurn) {
    const CaptureScenario scenario = rgbScenario();
    TempDirectory planDirectory;
    simhost::SimulatedHost plan{scenario.document, scenario.request(planDirectory.encodedPath())};
    {
        const DescribeOnFailure describePlan{plan};
        ASSERT_EQ(plan.run(modulePluginMain()).result, 0);
    }

    std::size_t total = 0;
    std::size_t sweeps = 0;
    for (std::size_t index = 0; index < plan.log().size(); ++index) {
        if (!checkedLabel(plan.log()[index])) {
            continue;
        }
        SCOPED_TRACE("host call #" + std::to_string(index) + " " + plan.log()[index].describe() + " failing");
        total += sweepAllocations(
            scenario,
            [&plan, index](simhost::SimulatedHost& host) { host.addFault(simhost::faultAt(plan.log(), index)); },
            errReportString);
        ++sweeps;
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (reported above)";
#endif
    std::cout << "[figures] rgb with a failing host call: " << sweeps << " failing calls, " << total
              << " allocations in their start calls, " << 2 * total << " runs with one failing\n";
}

INSTANTIATE_TEST_SUITE_P(Captures, AllocationFailures, testing::ValuesIn(namedScenarios()),
                         [](const testing::TestParamInfo<NamedScenario>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
