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
        lock.unlock();
        endAsClosedOutput();
    }
}

void printLine(const std::string& label, const std::string& text) {
    if (!linesShown()) return;
    auto lock = lockOutput();
    clearProgressLine();
    std::printf("%-19s %s\n", (label + ":").c_str(), text.c_str());
    flushOrEnd(lock);
}

std::string millisecondsToOneDecimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

void PhaseTimes::start(const char* name) {
    stop();
    setInterruptedPhase(describePhase(name));
    progressStep(name);
    holdIfAsked(name);
    running_ = name;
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
    return -1;
}

std::string describePhase(const std::string& name) {
    if (name == "document") return "the document file";
    if (name == "host and module") return "the host program's run";
    return "the " + name;
}

} // namespace capturetool
