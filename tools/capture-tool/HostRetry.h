// How an attempt of the host program ended, and when it runs again. The
// host program announces on its report stream that it has started and, on
// the line before, that it calls PluginMain
// (tools/host-program/Announcement.h); what of that arrived tells the endings
// apart:
//
//   reported           a complete report (in strips, at least the first strip's):
//                      the module ran, and its answer is in it
//   notStarted         not even the start line: the program never ran its own
//                      code (under Wine: Wine did not start it)
//   stoppedBeforeCall  it started and ended before it called PluginMain
//   crashed            it announced the call and ended without a report
//
// Only where the module provably did not run (no call announced) and the
// host program gave no reason of its own is it run again, a bounded number
// of times; never once the call was announced, since the module may have
// written part of a capture by then.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/RunProgram.h"

namespace capturetool {

enum class HostEnding { reported, notStarted, stoppedBeforeCall, crashed };

// The ending that the attempt's report stream shows.
HostEnding endingOf(const ProgramResult& attempt);

// True when running the host program again is safe and may help: the module
// was not called, and neither the host program nor Wine's loader ("wine:
// ...") said why it stopped.
bool worthRetrying(const ProgramResult& attempt);

// The host program runs at most this many times for one capture.
inline constexpr int maxHostAttempts = 3;

// The run that ended without a report: every line of the message, the log's path.
class HostProgramFailure : public std::runtime_error {
public:
    HostProgramFailure(HostEnding ending, const std::string& message) : std::runtime_error(message), ending_(ending) {}
    [[nodiscard]] HostEnding ending() const { return ending_; }

private:
    HostEnding ending_;
};

// Runs the host program of `call` with `arguments` until it reports, again
// only while worthRetrying. Throws HostProgramFailure when it does not
// report, after writing the log of every attempt into call.folder (the
// caller keeps it, call.keepLog); std::runtime_error when it cannot be run at all.
HostOutcome retryUntilReported(const HostCall& call, const std::vector<std::string>& arguments);

} // namespace capturetool
