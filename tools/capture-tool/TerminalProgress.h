// The line of progress a run shows on a terminal while a step lasts more
// than a second or so: the step and its time, and in strips the strip, its
// share of the whole and an estimate of the rest. Only when standard output
// is a terminal and the run prints its lines (not with --json or --quiet);
// never in a pipe or a file. The line is rewritten in place and cleared
// before any other line is printed, an interruption's included.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/capture-tool/Interruption.h"

namespace capturetool {

class TerminalProgress {
public:
    // Shows progress from here on when standard output is a terminal and
    // the lines are shown; otherwise does nothing.
    TerminalProgress();
    // Clears the line; after it, no more progress.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

private:
    void run(const std::stop_token& stop);
    // Clears the line when an interruption ends the run, before its line.
    std::optional<ActionOnInterrupt> clearedOnInterrupt_;
    std::jthread thread_;
};

// What the progress line is told by the run, wherever it stands; nothing
// without a TerminalProgress that shows.
void progressStep(const char* name);                      // a step started: "decode"
void progressStepEnded();                                 // and ended
void progressStrips(std::size_t done, std::size_t total); // strips done so far in the host step
void progressStripsPlanned(std::size_t total);            // the strips of the host step to come, before it starts
// Under lockOutput's lock, before a line is printed: clears the progress line when it is shown.
void clearProgressLine();

} // namespace capturetool
