/*
 * Runs the host program in a loop and judges each attempt by the text it left on its streams, not
 * by its exit code. endingOf reads the report stream, worthRetrying adds the reasons given for
 * stopping, and retryUntilReported returns the parsed reports or throws with the message from
 * describeFailure. The ending is not stored with an attempt, so it is worked out afresh from the
 * output each time.
 */
#include "tools/capture-tool/HostRetry.h"

#include <algorithm>

#include "tools/capture-tool/HostEndingText.h"
#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {
namespace {

// The whole line has to match: an announcement cut short, or held inside a longer line, does not
// count.
bool hasLine(const std::string& text, const char* line) {
    const std::vector<std::string> lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The message of a run that ended without a report: how its last attempt
// ended, how often it ran, what it printed, the log and what to try.
std::string describeFailure(const HostCall& call, const HostOutcome& run) {
    const ProgramResult& last = run.last();
    std::string message =
        headline(last, call.host.underWine) + " (" + howItEnded(last) + " after " + wholeMilliseconds(last.seconds);
    if (run.attempts.size() > 1) {
        message += "; run " + std::to_string(run.attempts.size()) +
                   " times, since the module had not been called and no attempt got that far";
    } else if (endingOf(last) == HostEnding::crashed) {
        message += "; not run again, since the module had been called";
    }
    message += ")";
    return message + failureDetails(call, run, last, remedy(call, last));
}

} // namespace

HostEnding endingOf(const ProgramResult& attempt) {
    try {
        // An empty result and a HostReportError lead to the same place: without a complete report,
        // the announcements decide.
        if (!hostprogram::parseHostReports(attempt.output).empty()) {
            return HostEnding::reported;
        }
    } catch (const hostprogram::HostReportError&) {
    }
    // Looked for before the start line, which comes earlier in the same stream: in the other order
    // a crash would pass for stoppedBeforeCall and could be run again.
    if (hasLine(attempt.output, hostprogram::callingAnnouncement)) {
        return HostEnding::crashed;
    }
    if (hasLine(attempt.output, hostprogram::startedAnnouncement)) {
        return HostEnding::stoppedBeforeCall;
    }
    return HostEnding::notStarted;
}

bool worthRetrying(const ProgramResult& attempt) {
    // The host program's own refusal would come again.
    // So would Wine's own word on why it did not start the program.
    const HostEnding ending = endingOf(attempt);
    return (ending == HostEnding::notStarted || ending == HostEnding::stoppedBeforeCall) &&
           attempt.errors.find(hostprogram::hostMessagePrefix) == std::string::npos && wineOwnFailure(attempt).empty();
}

HostOutcome retryUntilReported(const HostCall& call, const std::vector<std::string>& arguments) {
    HostOutcome run;
    run.command = call.host.command;
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    ProgramStreams streams;
    streams.output = reportStreamFile(call);
    streams.errors = errorStreamFile(call);
    if (call.host.underWine) {
        streams.defaultEnvironment.emplace_back(wineDebugDefault);
    }
    for (;;) {
        run.attempts.push_back(runProgram(run.command, streams));
        if (endingOf(run.last()) == HostEnding::reported) {
            run.reports = hostprogram::parseHostReports(run.last().output);
            return run;
        }
        // The count includes the attempt just made: with a limit of 3, the third failure finds
        // size 3 and leaves the loop, so there are at most two repeats.
        if (!worthRetrying(run.last()) || static_cast<int>(run.attempts.size()) >= maxHostAttempts) {
            break;
        }
    }
    throw HostProgramFailure(endingOf(run.last()), describeFailure(call, run));
}

} // namespace capturetool
