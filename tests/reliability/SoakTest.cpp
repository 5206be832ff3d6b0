// Many captures and failures of every kind, one after another in one host
// process, each checked for its outcome; the process's memory and handles
// are measured after each of the first hundred runs and of the last
// hundred, and must not have grown. The suite runs a short soak;
// QBV_SOAK_RUNS=<n> runs n captures (at least 200) and prints the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostCallLabels.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/reliability/ProcessFigures.h"
#include "tests/support/EngineRecording.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MiB, on
// purpose resident: the process would grow by every block the runs free
// until the quarantine is full. This program measures growth, so it keeps
// none; the same captures run with the quarantine in the other tests.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0:detect_leaks=1";
}
#endif

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr std::size_t window = 100;
constexpr std::size_t defaultRuns = 3 * window;

// A record is too small for a write to /dev/full to fail at once: natively
// its close fails, but under Wine the UCRT reports both as successful.
#if defined(_WIN32)
constexpr bool recordCloseCanFail = false;
#else
constexpr bool recordCloseCanFail = true;
#endif

enum class Kind {
    RgbCapture,
    CmykHostCapture,
    CmykProfileCapture,
    RgbHostCallFails,
    CmykHostCallFails,
    CmykProfileHostCallFails,
    MissingDirectory,
    DirectoryInTheWayOfMask,
    RegionOutsideDocument,
    ReadFailsWithoutErrorString,
    UnreadableProfile,
    EngineCallFails,  // only where the engine can be told to fail (EngineRecording::records())
    RecordCloseFails, // only where recordCloseCanFail
    Count,
};

constexpr const char* kindNames[] = {
    "rgb capture",
    "cmyk host-suite capture",
    "cmyk profile capture",
    "rgb host call fails",
    "cmyk host-suite host call fails",
    "cmyk profile host call fails",
    "missing directory",
    "directory in the way of selection.mask",
    "region outside the document",
    "ReadPixels fails, no errorString",
    "unreadable profile",
    "engine call fails",
    "record close fails",
};
static_assert(std::size(kindNames) == static_cast<std::size_t>(Kind::Count));

// A capture of each conversion with the log and the files of a clean run.
struct Plan {
    CaptureScenario scenario;
    simhost::CallLog log;
    CaptureOutput clean;
};

Plan makePlan(CaptureScenario scenario) {
    TempDirectory directory;
    simhost::SimulatedHost host{scenario.document, scenario.request(directory.encodedPath())};
    const simhost::RunReport report = host.run(modulePluginMain());
    if (report.result != 0) {
        throw std::runtime_error("the clean " + scenario.name + " capture failed: " + report.message);
    }
    const OutputFiles files = OutputFiles::in(directory.path());
    const Bytes record = files.record.value_or(Bytes{});
    CaptureOutput clean{files.source.value_or(Bytes{}), files.mask.value_or(Bytes{}),
                        std::string(record.begin(), record.end())};
    return Plan{std::move(scenario), host.log(), std::move(clean)};
}

class Soak {
public:
    Soak() {
        // 16 x 16 pixels: small, so that the runs are many.
        constexpr VRect region{30, 40, 46, 56};
        plans_.push_back(makePlan(rgbScenario()));
        plans_.push_back(makePlan(cmykHostScenario(region)));
        plans_.push_back(makePlan(cmykProfileScenario(region)));
        // The kinds every build runs, in their order, then the two that only
        // some can make happen.
        for (std::size_t k = 0; k < static_cast<std::size_t>(Kind::EngineCallFails); ++k) {
            kinds_.push_back(static_cast<Kind>(k));
        }
        if (EngineRecording::records()) {
            // Every engine call of a profile capture whose failure the host is told of.
            const EngineRecording engine;
            makePlan(cmykProfileScenario(region));
            engineFailures_ = engine.failures();
            if (engineFailures_.empty()) {
                throw std::runtime_error("the clean cmyk_profile capture made no engine call that can fail");
            }
            kinds_.push_back(Kind::EngineCallFails);
        }
        if (recordCloseCanFail) {
            kinds_.push_back(Kind::RecordCloseFails);
        }
        kindCounts_.assign(kinds_.size(), 0);
    }

    // Runs capture number `run` and returns what went wrong, empty when nothing.
    std::string runOnce(std::size_t run) {
        const Kind kind = kinds_[run % kinds_.size()];
        const std::size_t turn = run / kinds_.size();
        ++kindCounts_[run % kinds_.size()];

        EngineRecording engine; // no engine fault outlives the run
        TempDirectory directory;
        placeEarlierRecord(directory.path());
        const Plan* plan = &plans_[0];
        std::string encoded = directory.encodedPath();
        std::int16_t expectedResult = errReportString;
        std::string expectedMessage;
        enum class Files { Complete, NothingNew, SourceOnly, PixelsOnly } files = Files::NothingNew;
        std::optional<std::size_t> failCall;
        bool errorString = true;
        std::optional<simhost::HostDocument> document;

        switch (kind) {
        case Kind::RgbCapture:
        case Kind::CmykHostCapture:
        case Kind::CmykProfileCapture:
            plan = &plans_[static_cast<std::size_t>(kind) - static_cast<std::size_t>(Kind::RgbCapture)];
            expectedResult = 0;
            files = Files::Complete;
            break;
        case Kind::RgbHostCallFails:
        case Kind::CmykHostCallFails:
        case Kind::CmykProfileHostCallFails:
            plan = &plans_[static_cast<std::size_t>(kind) - static_cast<std::size_t>(Kind::RgbHostCallFails)];
            failCall = turn % plan->log.size();
            if (!checkedLabel(plan->log[*failCall])) {
                expectedResult = 0;
                files = Files::Complete;
            }
            break;
        case Kind::MissingDirectory:
            encoded = simhost::percentEncode(utf8Path(directory.path() / "missing"));
            expectedMessage = "Cannot create output";
            break;
        case Kind::DirectoryInTheWayOfMask:
            fs::create_directory(directory.path() / "selection.mask");
            expectedMessage = "Cannot create output";
            files = Files::SourceOnly;
            break;
        case Kind::RegionOutsideDocument:
            document = plan->scenario.document;
            document->bounds.right = plan->scenario.region.right - 1;
            expectedMessage = "Capture region invalid or too large";
            break;
        case Kind::ReadFailsWithoutErrorString:
            errorString = false;
            failCall = lastReadIndex(plan->log);
            expectedResult = exportBadParameters;
            break;
        case Kind::UnreadableProfile:
            plan = &plans_[2];
            document = plan->scenario.document;
            document->icc = simhost::IccProfile::embedded(Bytes(128, 0x5A));
            expectedMessage = "Cannot open document CMYK profile";
            break;
        case Kind::EngineCallFails: {
            plan = &plans_[2];
            const EngineFailure& failure = engineFailures_[turn % engineFailures_.size()];
            engine.fail(failure);
            expectedMessage = failure.message;
            break;
        }
        case Kind::RecordCloseFails:
            fs::remove(directory.path() / "native-result.json");
            fs::create_symlink("/dev/full", directory.path() / "native-result.json");
            expectedMessage = "Incomplete output";
            files = Files::PixelsOnly;
            break;
        case Kind::Count: break;
        }

        simhost::SimulatedHost host{document.value_or(plan->scenario.document), plan->scenario.request(encoded)};
        host.shape().errorString = errorString;
        if (failCall) {
            host.addFault(simhost::faultAt(plan->log, *failCall, injectedCode(plan->log[*failCall], *failCall)));
        }
        const simhost::RunReport report = host.run(modulePluginMain());
        if (failCall && expectedResult == errReportString && host.log().size() > *failCall) {
            expectedMessage = hostFailureMessage(host.log()[*failCall]);
        }

        std::string wrong;
        const auto note = [&](const std::string& what) { wrong += "\n  " + what; };
        if (report.result != expectedResult ||
            (expectedResult == errReportString && report.message != expectedMessage)) {
            note("result " + std::to_string(report.result) + " \"" + report.message + "\", expected " +
                 std::to_string(expectedResult) + " \"" + expectedMessage + "\"");
        }
        if (!host.contractsKept() || !givenBackInReverseOrder(host.log())) {
            note("host contracts broken:" + host.describe());
        }
        const OutputFiles found = OutputFiles::in(directory.path());
        const Bytes earlier(std::begin(earlierRecord), std::end(earlierRecord) - 1);
        const Bytes newRecord(plan->clean.record.begin(), plan->clean.record.end());
        bool filesRight = true;
        switch (files) {
        case Files::Complete:
            filesRight =
                found.source == plan->clean.source && found.mask == plan->clean.mask && found.record == newRecord;
            break;
        case Files::NothingNew: filesRight = !found.source && !found.mask && found.record == earlier; break;
        case Files::SourceOnly: filesRight = found.source == plan->clean.source && found.record == earlier; break;
        case Files::PixelsOnly:
            filesRight = found.source == plan->clean.source && found.mask == plan->clean.mask;
            break;
        }
        if (!filesRight) {
            note("unexpected output files");
        }
        return wrong.empty()
                   ? std::string{}
                   : "run " + std::to_string(run) + " (" + kindNames[static_cast<std::size_t>(kind)] + "):" + wrong;
    }

    // The kinds of run in their turn, and how many of each ran.
    [[nodiscard]] const std::vector<Kind>& kinds() const { return kinds_; }
    [[nodiscard]] const std::vector<std::size_t>& kindCounts() const { return kindCounts_; }

private:
    std::vector<Plan> plans_;
    std::vector<Kind> kinds_;
    std::vector<std::size_t> kindCounts_;
    std::vector<EngineFailure> engineFailures_;
};

std::size_t soakRuns() {
    const char* text = std::getenv("QBV_SOAK_RUNS");
    if (text == nullptr || *text == '\0') {
        return defaultRuns;
    }
    return std::max<std::size_t>(2 * window, std::strtoull(text, nullptr, 10));
}

// How much a figure's median may grow from the first hundred runs to the
// last: allocator caches and pages touched late, never a per-run leak.
std::int64_t allowedGrowth(std::size_t figure) {
    switch (figure) {
    case 0: return 2 << 20;  // resident bytes / working set
    case 1: return 4 << 20;  // virtual bytes / commit
    case 2: return 16 << 10; // heap bytes
    default: return 0;       // descriptors, handles, threads
    }
}

// One figure over a window of runs. The medians are compared: a leak moves
// the whole window, a passing peak only a few samples.
struct Spread {
    std::int64_t min = 0;
    std::int64_t median = 0;
    std::int64_t max = 0;

    [[nodiscard]] std::string describe() const {
        return std::to_string(min) + " / " + std::to_string(median) + " / " + std::to_string(max) +
               " (min / median / max)";
    }
};

Spread spreadOf(const std::vector<ProcessFigures>& samples, std::size_t figure) {
    std::vector<std::int64_t> values;
    for (const ProcessFigures& sample : samples) {
        values.push_back(sample.values[figure]);
    }
    std::sort(values.begin(), values.end());
    return Spread{values.front(), values[values.size() / 2], values.back()};
}

TEST(Soak, CapturesAndFailuresLeaveMemoryAndHandlesFlat) {
    const std::size_t runs = soakRuns();
    Soak soak;
    std::vector<ProcessFigures> first;
    std::vector<ProcessFigures> last;
    first.reserve(window);
    last.reserve(window);

    const auto start = std::chrono::steady_clock::now();
    std::size_t wrongRuns = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        const std::string wrong = soak.runOnce(run);
        if (!wrong.empty() && ++wrongRuns <= 10) {
            ADD_FAILURE() << wrong;
        }
        if (run < window) {
            first.push_back(measureProcess());
        } else if (run >= runs - window) {
            last.push_back(measureProcess());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(wrongRuns, 0u);

    std::cout << "[figures] soak: " << runs << " runs in " << seconds << " s, " << wrongRuns << " wrong\n";
    for (std::size_t k = 0; k < soak.kinds().size(); ++k) {
        const auto kind = static_cast<std::size_t>(soak.kinds()[k]);
        std::cout << "[figures]   " << soak.kindCounts()[k] << " x " << kindNames[kind] << "\n";
    }
    for (std::size_t f = 0; f < ProcessFigures::count; ++f) {
        const Spread early = spreadOf(first, f);
        const Spread late = spreadOf(last, f);
        std::cout << "[figures]   " << ProcessFigures::names()[f] << ": runs 1-" << window << " " << early.describe()
                  << "; runs " << runs - window + 1 << "-" << runs << " " << late.describe() << "\n";
        EXPECT_LE(late.median, early.median + allowedGrowth(f))
            << ProcessFigures::names()[f] << " grew from the first " << window << " runs to the last";
    }
}

} // namespace
} // namespace reliability
