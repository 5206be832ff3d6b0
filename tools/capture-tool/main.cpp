// qbv-capture: one capture of an image file through the simulated host and
// the real module, as the host would run it, with pictures of the result and
// the verify command's verdict. See captureOptionTable for the options.
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CaptureRun.h"
#include "tools/capture-tool/CaptureSummary.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunPhase.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/ScratchFolder.h"
#include "tools/capture-tool/StartingState.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/imaging/ImageError.h"
#include "tools/version/ProgramVersion.h"

namespace {

using capturetool::endingEntry;
using capturetool::PhaseTimes;
using capturetool::RunEnded;
using capturetool::RunEnding;

PhaseTimes::Clock::time_point runStarted;

double secondsSinceStart() {
    return std::chrono::duration<double>(PhaseTimes::Clock::now() - runStarted).count();
}

// The end of a run that did not capture: its lines on the error stream, and with --json its object.
int endAsFailed(const RunEnded& ended) {
    capturetool::notePhase("total", secondsSinceStart());
    const int exitCode = capturetool::reportRunEnded(ended);
    capturetool::printRunReport(ended.ending(), exitCode, capturetool::describeCause(ended));
    return exitCode;
}

// The capture and its last line, or the ending it stopped at: every run
// ends through the catalogue of endings (RunEnding.h).
int captureAndEnd(const capturetool::CaptureOptions& options) {
    try {
        const capturetool::InterruptionWatch interruptions;
        // Cleared as this block is left, before any line of how the run ended.
        const capturetool::TerminalProgress progress;
        PhaseTimes phases;
        const capturetool::CapturedFacts captured = capturetool::captureImage(options, phases);
        const double total = secondsSinceStart();
        capturetool::printLine("time in all", capturetool::millisecondsToOneDecimal(total));
        capturetool::printSummaryLine(capturetool::describeCapture(captured, total));
        capturetool::notePhase("total", total);
        capturetool::printRunReport(RunEnding::captured, endingEntry(RunEnding::captured).exitCode, "");
        return endingEntry(RunEnding::captured).exitCode;
    } catch (const RunEnded& ended) {
        return endAsFailed(ended);
    } catch (const imaging::ImageError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const capturetool::OutputFolderError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const capturetool::ScratchFolderError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const std::bad_alloc&) {
        return endAsFailed(
            RunEnded(RunEnding::toolFailed, "there is not enough memory for " + capturetool::currentPhase()));
    } catch (const std::system_error& error) {
        // A thread that the system would not give (std::async, std::thread).
        const std::string what = "cannot go on with " + capturetool::currentPhase() + ": " + error.code().message();
        return endAsFailed(RunEnded(RunEnding::toolFailed, what));
    } catch (const std::runtime_error& error) {
        // The library's and the system's own texts: a file that cannot be written, its cause and its path.
        return endAsFailed(RunEnded(RunEnding::toolFailed, error.what()));
    } catch (...) {
        return endAsFailed(
            RunEnded(RunEnding::toolFailed, "an internal error of the tool stopped " + capturetool::currentPhase() +
                                                ": please report it with the command line that led to it"));
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool inputClosed = capturetool::settleStartingState();
    if (programversion::printVersionIfAsked(argc, argv, "qbv-capture")) {
        return endingEntry(RunEnding::versionShown).exitCode;
    }
    runStarted = PhaseTimes::Clock::now();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    capturetool::CaptureOptions options;
    try {
        options = capturetool::parseCaptureOptions(arguments);
    } catch (const capturetool::OptionError& error) {
        std::fprintf(stderr, "qbv-capture: %s (--help for the options)\n", error.what());
        if (capturetool::asksForJson(arguments)) capturetool::setReportMode(capturetool::ReportMode::json);
        capturetool::printRunReport(RunEnding::badCommandLine, endingEntry(RunEnding::badCommandLine).exitCode,
                                    error.what());
        return endingEntry(RunEnding::badCommandLine).exitCode;
    }
    if (options.help) {
        std::fputs((capturetool::captureUsage() + capturetool::describeExitCodes()).c_str(), stdout);
        return endingEntry(RunEnding::helpShown).exitCode;
    }
    capturetool::setReportMode(options.json      ? capturetool::ReportMode::json
                               : options.quiet   ? capturetool::ReportMode::quiet
                               : options.verbose ? capturetool::ReportMode::verbose
                                                 : capturetool::ReportMode::summary);
    capturetool::setInterruptionReport([](int exitCode, const std::string& cause) {
        capturetool::printRunReport(RunEnding::interrupted, exitCode, cause);
    });
    if (inputClosed && (options.image == "-" || options.mask == "-")) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture,
                                    "cannot read standard input: it is closed; pipe or redirect an image into it "
                                    "(qbv-capture - < photo.png)"));
    }
    return captureAndEnd(options);
}
