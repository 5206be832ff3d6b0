/*
 * Prints the run's lines and times its phases. The line functions differ in which setting silences
 * them, and share printWhole, which holds the output lock from clearing the progress line to the
 * flush. PhaseTimes runs one phase at a time and passes each start and stop on to the progress
 * display and the run's report.
 */
#include "tools/capture-tool/CaptureLines.h"

#include <cerrno>
#include <cstdio>

#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RunPhase.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/capture-tool/TestHold.h"

namespace capturetool {

void flushOrEnd(std::unique_lock<std::mutex>& lock) {
    if (std::fflush(stdout) != 0 && errno == EPIPE) {
        // Given up first, so that the ending does not run with the output still locked by this
        // call. Flush errors other than EPIPE are passed over.
        lock.unlock();
        endAsClosedOutput();
    }
}

namespace {

// `text` and its line's end on standard output, in place of a progress line that is shown.
void printWhole(const std::string& text) {
    auto lock = lockOutput();
    clearProgressLine();
    std::fputs((text + "\n").c_str(), stdout);
    flushOrEnd(lock);
}

// "label:" padded to the details' column.
std::string padded(const std::string& label) {
    std::string text = label + ":";
    // "image:" is filled to 19 characters, and the space added below puts its text in column 21. A
    // longer label is not cut; it pushes its text right.
    if (text.size() < 19) text.resize(19, ' ');
    return text + " ";
}

} // namespace

void printLine(const std::string& label, const std::string& text) {
    if (!detailsShown()) return;
    printWhole(padded(label) + text);
}

void printNotice(const std::string& label, const std::string& text) {
    if (!linesShown()) return;
    printWhole((detailsShown() ? padded(label) : label + ": ") + text);
}

void printSummaryLine(const std::string& text) {
    if (!linesShown()) return;
    printWhole(text);
}

std::string millisecondsToOneDecimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

void PhaseTimes::start(const char* name) {
    // Ends a phase still running, so phases never overlap.
    stop();
    setInterruptedPhase(describePhase(name));
    progressStep(name);
    holdIfAsked(name);
    // Only the pointer is kept, so the name must live until stop(), as a string literal does.
    running_ = name;
    // Read last, so that the steps above, a test's hold among them, are not timed.
    started_ = Clock::now();
}

void PhaseTimes::stop() {
    if (running_ != nullptr) {
        phases_.push_back({running_, std::chrono::duration<double>(Clock::now() - started_).count()});
        notePhase(running_, phases_.back().seconds);
        progressStepEnded();
        running_ = nullptr;
    }
}

double PhaseTimes::seconds(const std::string& name) const {
    for (const auto& phase : phases_) {
        if (name == phase.name) return phase.seconds;
    }
    // No ended phase has this name; one still running is not found either.
    return -1;
}

std::string describePhase(const std::string& name) {
    if (name == "document") return "the document file";
    if (name == "host and module") return "the host program's run";
    return "the " + name;
}

} // namespace capturetool
