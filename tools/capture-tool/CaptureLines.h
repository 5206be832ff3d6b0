// The lines the tool prints as a capture goes, and the time of each phase.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/common/Thousands.h"

namespace capturetool {

// One line of a step's details, its label padded like the others, shown at
// once as the step ends: only with --verbose (RunReport.h).
void printLine(const std::string& label, const std::string& text);

// A line a person needs to see even without --verbose, of what the run did
// beside the capture ("created", "waiting", "swept", "restored", "note"):
// "label: text", padded as the details are with --verbose; none with
// --json or --quiet.
void printNotice(const std::string& label, const std::string& text);

// The run's last line on standard output, without a label: what was
// captured where (CaptureSummary.h); none with --json or --quiet.
void printSummaryLine(const std::string& text);

// Flushes standard output under `lock` (lockOutput's); when standard output
// is closed, lets go of the lock and ends the run as a SIGPIPE does.
void flushOrEnd(std::unique_lock<std::mutex>& lock);

// "12.3 ms": milliseconds to one decimal
std::string millisecondsToOneDecimal(double seconds);

// withThousands(1234567): "1,234,567"
using toolcommon::withThousands;

// The phases of a run and the time each took, printed at the end. Starting
// one also names it for the line of an interruption, and holds there when a
// test asks (RunPhase.h, TestHold.h).
class PhaseTimes {
public:
    using Clock = std::chrono::steady_clock;

    // Ends the phase that is running (if any) and starts `name`: "decode",
    // "document", "host and module", "pictures" or "verify".
    void start(const char* name);
    void stop();
    [[nodiscard]] double seconds(const std::string& name) const;

private:
    struct Phase {
        const char* name;
        double seconds;
    };
    std::vector<Phase> phases_;
    const char* running_ = nullptr;
    Clock::time_point started_{};
};

// The phase `name` as the line of an interruption says it: "the decode".
std::string describePhase(const std::string& name);

} // namespace capturetool
