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
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "entry/PluginMain.h"
#include "platform/native/ColorManagementControl.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/FailingAllocator.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/reliability/UncountedHost.h"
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
    failing_allocator::arm(failAt);
    PluginMain(selector, record, data, result);
    failing_allocator::disarm();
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

void pauseInEngine(bool entering) {
    static std::optional<failing_allocator::Paused> paused;
    if (entering) {
        paused.emplace();
    } else {
        paused.reset();
    }
}

class AllocationFailures : public testing::TestWithParam<NamedScenario> {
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
        engine.aroundCall = &pauseInEngine;
        failing_allocator::onFailure(&noteOutputsAtFailure);
    }
    void TearDown() override {
        failing_allocator::onFailure(nullptr);
        auto& engine = icm::substitute::controller();
        engine.aroundCall = nullptr;
        engine.reset();
    }
};

TEST_P(AllocationFailures, EveryAllocationOfTheStartCallFailsInTurn) {
    const CaptureScenario scenario = GetParam().make();
    const auto& engine = icm::substitute::controller();

    // A clean run counts the allocations to fail.
    TempDirectory goodDirectory;
    simhost::SimulatedHost good{scenario.document, scenario.request(goodDirectory.encodedPath())};
    good.editRecord(&routeHostCallsUncounted);
    failAt = 0;
    const simhost::RunReport goodReport = good.run(&countedPluginMain);
    ASSERT_EQ(goodReport.result, 0) << goodReport.message << good.describe();
    ASSERT_TRUE(good.contractsKept()) << good.describe();
    const std::size_t allocations = failing_allocator::counted();
    ASSERT_GT(allocations, 5u);

    const std::string expectedMessage = std::bad_alloc().what();
    std::size_t failures = 0;
    for (std::size_t n = 1; n <= allocations; ++n) {
        for (const bool errorString : {true, false}) {
            SCOPED_TRACE(scenario.name + ": allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                         (errorString ? "" : ", errorString null"));
            TempDirectory directory;
            placeEarlierRecord(directory.path());
            for (std::size_t i = 0; i < outputPaths.size(); ++i) {
                const std::string path = utf8Path(directory.path() / outputNames[i]);
                ASSERT_LT(path.size(), outputPaths[i].size());
                std::memcpy(outputPaths[i].data(), path.c_str(), path.size() + 1);
            }
            sizesAtFailure.fill(-2);

            simhost::SimulatedHost host{scenario.document, scenario.request(directory.encodedPath())};
            host.shape().errorString = errorString;
            host.editRecord(&routeHostCallsUncounted);
            failAt = n;
            const simhost::RunReport report = host.run(&countedPluginMain);

            ASSERT_TRUE(failing_allocator::failed()) << "the allocation count differs from the clean run";
            ++failures;
            if (errorString) {
                EXPECT_EQ(report.result, errReportString);
                EXPECT_EQ(report.message, expectedMessage);
            } else {
                EXPECT_EQ(report.result, exportBadParameters);
                EXPECT_FALSE(report.errorStringTouched);
            }
            EXPECT_FALSE(report.exceptionEscaped);
            EXPECT_TRUE(host.contractsKept()) << host.describe();
            EXPECT_TRUE(givenBackInReverseOrder(host.log())) << host.describe();
            EXPECT_EQ(report.record.dirty, expectedDirty(host.log()));
            EXPECT_EQ(engine.liveProfiles, 0);
            EXPECT_EQ(engine.liveTransforms, 0);

            // Nothing written after the failure, and never the record.
            EXPECT_EQ(outputSizes(), sizesAtFailure);
            const OutputFiles files = OutputFiles::in(directory.path());
            EXPECT_EQ(files.record, Bytes(std::begin(earlierRecord), std::end(earlierRecord) - 1));
            const CaptureOutput clean =
                scenario.conversion == Conversion::DocumentIcc ? CaptureOutput{} : expectedOutput(scenario);
            if (files.source && scenario.conversion != Conversion::DocumentIcc) {
                EXPECT_EQ(*files.source, clean.source) << "a pixel file written before the failure is complete";
            }
            if (files.mask) {
                EXPECT_EQ(files.mask->size(), scenario.pixelCount());
            }
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (reported above)";
#endif
    std::cout << "[figures] " << scenario.name << ": " << allocations << " allocations in the start call, "
              << failures << " runs with one failing\n";
}

INSTANTIATE_TEST_SUITE_P(Captures, AllocationFailures, testing::ValuesIn(namedScenarios()),
                         [](const testing::TestParamInfo<NamedScenario>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
