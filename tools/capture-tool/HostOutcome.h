// How a run of the host program ended, and what the user is told when it
// ended without a report. The host program announces on its report stream
// that it has started and, on the line before, that it calls PluginMain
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

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/RunProgram.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {

enum class HostEnding { reported, notStarted, stoppedBeforeCall, crashed };

// The ending that the report stream `output` shows.
HostEnding classifyHostOutput(const std::string& output);

struct HostAttempt {
    ProgramRun run;
    double seconds = 0;
    HostEnding ending = HostEnding::notStarted;
};

// True when running the host program again is safe and may help: the module
// was not called, and neither the host program nor Wine's loader ("wine:
// ...") said why it stopped.
bool worthRetrying(const HostAttempt& attempt);

// The host program runs at most this many times for one capture.
inline constexpr int maxHostAttempts = 3;

struct HostInvocation {
    std::vector<std::string> command; // the whole command line, wine-run first under Wine
    std::filesystem::path scratch;    // where its streams go while it runs
    std::filesystem::path logFolder;  // where the log of a failed run is written
    std::filesystem::path logShownIn; // where it is kept, as the message names it
    std::string hostProgram;          // the host program itself, for the advice
    bool underWine = true;
};

struct HostProgramRun {
    std::vector<hostprogram::HostReport> reports; // one, or one a strip in a run in strips: at least one
    ProgramRun run;                               // the attempt that reported
    double seconds = 0;                           // how long that attempt ran
    std::vector<HostAttempt> retried;             // the attempts that did not start, before the one that reported
};

// The run that ended without a report: every line of the message, the log's path.
class HostProgramFailure : public std::runtime_error {
public:
    HostProgramFailure(HostEnding ending, const std::string& message) : std::runtime_error(message), ending_(ending) {}
    [[nodiscard]] HostEnding ending() const { return ending_; }

private:
    HostEnding ending_;
};

// Runs the host program until it reports, again only while worthRetrying.
// Throws HostProgramFailure when it does not report, after writing the log
// of every attempt into logFolder/host-program.log (the caller moves it to
// logShownIn); std::runtime_error when it cannot be run at all.
HostProgramRun runHostProgram(const HostInvocation& invocation);

// A run in strips that reported `run.reports` of its `stripCount` strips and
// then ended: writes the log of that attempt into logFolder/host-program.log and
// gives the message, its first line how it ended (the signal named, or its
// exit code), then what it printed, the log's path and what to try.
std::string describeUnfinishedStrips(const HostInvocation& invocation, const HostProgramRun& run,
                                     std::size_t stripCount);

// "exit 1", or "ended by signal 11 (Segmentation fault)".
std::string howItEnded(const ProgramRun& run);

// The line that says the host program was run again, and why; empty when it was not.
std::string describeRetries(const HostProgramRun& run, bool underWine);

// The file name of the log in the log folder.
inline constexpr const char* hostLogName = capturefolder::hostLogFileName;

// Under Wine, the environment the host program gets unless the caller's has
// its own WINEDEBUG: Wine's errors on its error stream, its notes on what it
// lacks left out.
inline constexpr char wineDebugDefault[] = "WINEDEBUG=err+all,fixme-all";

} // namespace capturetool
