// The capture benchmark: every capture case against its floor, alternated in
// one process and one run, and natively the module's pixel loops; prints the
// tables with every target beside its figure and a closing line. See
// BenchOptions.h for the command line and README.md beside it for the cases.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/CaptureCase.h"
#include "bench/MemoryProbe.h"
#include "bench/OutputDirectory.h"
#include "bench/PixelLoops.h"
#include "bench/Progress.h"
#include "bench/Report.h"
#include "bench/RunEstimate.h"
#include "bench/RuntimeFiles.h"
#include "bench/SideBySide.h"
#include "simhost/ModuleEntry.h"
#include "tools/version/ProgramVersion.h"

#if !defined(_WIN32)
#include "platform/native/ColorEngineTestSeam.h"
#endif

namespace {

// QBV_BENCH_BUILD_TYPE has to be a string literal, since it is joined to the literal before it at
// compile time.
std::string buildDescription() {
    std::string text = std::string(simhost::buildName()) + " build (" QBV_BENCH_BUILD_TYPE;
#if QBV_BENCH_SANITIZED
    text += ", sanitizers: the times say nothing";
#endif
#if defined(_WIN32)
    text += ", the real QuillbrookvantixNative.8be";
#endif
    return text + ")";
}

// Gives one case's figures with the memory fields still empty; runBenchmark fills those in later.
// The check follows the module's first run directly, so a wrong result stops the benchmark before
// any time is spent on the repeated timings.
CaptureFigures timeCapture(CaptureCase& capture, PluginMainProc module, std::int32_t side, int repetitions) {
    // One untimed run of each (their times start the count of runs a timing
    // needs), and a check that the module's files are right.
    const double moduleOnce = capture.runModule(module);
    capture.checkModuleOutput();
    const double floorOnce = capture.runFloor();
    // Adds up the seconds each run reports instead of timing the loop from outside, so work that
    // runModule leaves out of its own figure stays out of the sum too.
    const auto moduleRuns = [&](int runs) {
        double seconds = 0;
        for (int i = 0; i < runs; ++i) {
            seconds += capture.runModule(module);
        }
        return seconds;
    };
    const auto floorRuns = [&](int runs) {
        double seconds = 0;
        for (int i = 0; i < runs; ++i) {
            seconds += capture.runFloor();
        }
        return seconds;
    };
    CaptureFigures figures;
    figures.kind = capture.kind();
    figures.side = side;
    figures.pixels = capture.pixelCount();
    figures.timing = timeSideBySide(moduleRuns, floorRuns, repetitions, moduleOnce, floorOnce);
    return figures;
}

// Sets everything up first, so that an unreadable profile or a module that does not load fails
// before the first step. Then it times all captures, probes memory, times the loops and prints the
// tables last.
int runBenchmark(const BenchOptions& options) {
#if !defined(_WIN32)
    icm::substitute::controller().record = false; // the substitute's call log would grow with every chunk
#endif
    // Declared before everything that writes into it, so it is destroyed after them, and the files
    // also go when an exception leaves this function.
    const OutputDirectory directory(options.directory);
    const std::vector<std::uint8_t> cmykProfile = readWholeFile(options.cmykProfile);
    if (cmykProfile.empty()) {
        throw std::runtime_error("cannot read the CMYK profile " + options.cmykProfile);
    }
    const PluginMainProc module = simhost::moduleEntry();

    const std::size_t captureSteps = options.sides.size() * options.kinds.size();
    const std::size_t loopSteps = kTimesPixelLoops ? options.sides.size() : 0;
    // Has to agree with the number of begin calls below, or the step counter on stderr ends short
    // of its total or runs past it. Three sizes and three kinds with memory make 9 * 2 = 18 steps,
    // plus 3 for the loops natively.
    const std::size_t steps = captureSteps * (options.measureMemory ? 2 : 1) + loopSteps;
    std::printf("Quillbrookvantix capture benchmark, %s\n", buildDescription().c_str());
    std::printf("at least %d repetitions, module and floor alternated; files written to %s; CMYK profile %s\n",
                options.repetitions, directory.base().c_str(), options.cmykProfile.c_str());
    std::printf("%zu steps, %s in all (each step is announced on the error stream as it starts)\n", steps,
                roughDuration(estimateRunSeconds(options)).c_str());
    // The progress lines go to stderr, so the heading is pushed out first to keep it ahead of them
    // when stdout is buffered.
    std::fflush(stdout);
    ProgressSteps progress(static_cast<int>(steps));

    const auto where = [](CaptureKind kind, std::int32_t side) {
        return std::string(captureKindTitle(kind)) + " at " + std::to_string(side) + " x " + std::to_string(side);
    };
    std::vector<CaptureFigures> figures;
    for (const std::int32_t side : options.sides) {
        for (const CaptureKind kind : options.kinds) {
            progress.begin("timing " + where(kind, side), estimateCaptureSeconds(kind, side, options.repetitions));
            // Lives for one pass of the loop, so the case of one size is gone before the next is
            // built.
            CaptureCase capture(kind, side, cmykProfile, directory);
            figures.push_back(timeCapture(capture, module, side, options.repetitions));
            progress.end();
        }
    }
    const std::string probeFile = directory.file("memory-probe.txt");
    for (CaptureFigures& f : figures) {
        if (!options.measureMemory) {
            break;
        }
        progress.begin("measuring the memory of " + where(f.kind, f.side), estimateMemorySeconds(f.kind, f.side));
        // Set before the probes start, so that a failed child shows up as a missed memory target
        // and not as a figure nobody asked for.
        f.memoryMeasured = true;
        // Both probes use the same result file, which works because they run one after the other.
        f.moduleMemory = measurePeakGrowth(f.kind, f.side, Runner::module, options, probeFile);
        f.floorMemory = measurePeakGrowth(f.kind, f.side, Runner::floor, options, probeFile);
        progress.end();
    }
    std::vector<LoopFigures> loops;
#if !defined(_WIN32)
    // Compiled out on Windows, where timePixelLoops does not exist; loops then stays empty, and
    // loopSteps is 0 to match.
    for (const std::int32_t side : options.sides) {
        progress.begin("timing the pixel loops at " + std::to_string(side) + " x " + std::to_string(side),
                       estimateLoopsSeconds(side, options.repetitions));
        const std::vector<LoopFigures> some = timePixelLoops(side, options.repetitions);
        loops.insert(loops.end(), some.begin(), some.end());
        progress.end();
    }
#endif

    // One tally goes through all three tables and is read by the closing line. Missed targets are
    // only reported: the function still returns 0.
    TargetTally tally;
    printCaptureTable(figures, tally);
    printLinearTable(figures, tally);
    printLoopTable(loops, figures, tally);
    printClosingLine(simhost::buildName(), tally);
    return 0;
}

} // namespace

// Exit codes from here are 0 for a finished run, help or version, 1 for a failed benchmark and 2
// for bad options; a probe returns its own code.
int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-bench")) {
        return 0;
    }
    BenchOptions options;
    try {
        options = parseBenchOptions(argc, argv);
    } catch (const toolcommon::OptionError& bad) {
        std::fprintf(stderr, "qbv-bench: %s (--help for the options)\n", bad.what());
        return 2;
    }
    if (options.help) {
        std::printf("%s", benchUsage().c_str());
        return 0;
    }
    // A probe request means this is the child process, which must measure one capture and leave
    // without starting a benchmark of its own.
    if (options.probe) {
        return runMemoryProbe(*options.probe, options);
    }
    try {
        return runBenchmark(options);
    } catch (const std::exception& failure) {
        // Stdout is flushed so that what was already printed comes before the message. By now
        // unwinding has ended any open progress line with "failed", so the message starts on a
        // line of its own.
        std::fflush(stdout);
        std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
        return 1;
    }
}
