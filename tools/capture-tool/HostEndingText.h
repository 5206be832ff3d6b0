// What the user is told of the host program's attempts (HostRetry.h): how
// each ended and what it printed, the log of a run without a report, what to
// try; the line under a run that was retried, and the message of a run in
// strips that ended before its last strip.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/RunProgram.h"

namespace capturetool {

// A run in strips that reported `run.reports` of its `stripCount` strips and
// then ended: writes the log of its attempts into call.folder and gives the
// message, its first line how it ended (the signal named, or its exit code),
// then what it printed, the log's path and what to try.
std::string describeUnfinishedStrips(const HostCall& call, const HostOutcome& run, std::size_t stripCount);

// The line that says the host program was run again, and why; empty when it was not.
std::string describeRetries(const HostOutcome& run, bool underWine);

// The pieces of a message of a run without a report (HostRetry.cpp):

// The lines of a stream, without their carriage returns and without the empty ones.
std::vector<std::string> linesOf(const std::string& text);

// "exit 1", or "ended by signal 11 (Segmentation fault)".
std::string howItEnded(const ProgramResult& attempt);

// "12 ms": rounded to whole milliseconds.
std::string wholeMilliseconds(double seconds);

// What became of the attempt, by its ending: "the host program did not start under Wine", ...
std::string headline(const ProgramResult& attempt, bool underWine);

// What to try after the attempt, the last of a run without a report.
std::string remedy(const HostCall& call, const ProgramResult& attempt);

// Wine's own word on why it did not start the program: the first line of the
// error stream that its loader began with "wine: " (a prefix that is not the
// user's, a library it cannot load), but not its note of a prefix it made;
// empty when there is none.
std::string wineOwnFailure(const ProgramResult& attempt);

// The lines of the message after its headline: what `shown` printed, the log
// of every attempt of `run` (written here), what to try.
std::string failureDetails(const HostCall& call, const HostOutcome& run, const ProgramResult& shown,
                           const std::string& remedyText);

// The file name of the log in the build and the output folder.
inline constexpr const char* hostLogName = capturefolder::hostLogFileName;

// Under Wine, the environment the host program gets unless the caller's has
// its own WINEDEBUG: Wine's errors on its error stream, its notes on what it
// lacks left out.
inline constexpr char wineDebugDefault[] = "WINEDEBUG=err+all,fixme-all";

} // namespace capturetool
