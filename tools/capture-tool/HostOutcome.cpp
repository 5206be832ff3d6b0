#include "tools/capture-tool/HostOutcome.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/host-program/Announcement.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

// "12 ms": rounded to whole milliseconds.
std::string wholeMilliseconds(double seconds) {
    // The cast cuts off the fraction, so half a millisecond is added first: 0.0126 s gives 13.1
    // and then 13, 0.0124 s gives 12.9 and then 12. This rounds correctly only for times that are
    // not negative, which a steady clock's are.
    return std::to_string(static_cast<long long>(seconds * 1e3 + 0.5)) + " ms";
}

// The lines of a stream, without their carriage returns and without the empty ones.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // getline splits at the line feed alone, so text with Windows line ends keeps a carriage
        // return that would make the comparisons with the announcements fail. It goes before the
        // empty test, so that a line of nothing else is dropped too.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Compares whole lines: an announcement's text inside a longer line does not count as the
// announcement.
bool hasLine(const std::string& text, const char* line) {
    const std::vector<std::string> lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of a report stream that had no report, without the announcements.
std::vector<std::string> printedLines(const std::string& output) {
    std::vector<std::string> printed;
    for (const auto& line : linesOf(output)) {
        if (line != hostprogram::startedAnnouncement && line != hostprogram::callingAnnouncement) {
            printed.push_back(line);
        }
    }
    return printed;
}

// Up to a few lines under a heading, the rest left to the log.
std::string shownLines(const std::string& heading, const std::vector<std::string>& lines) {
    // Eight lines show as the first six and "... 2 more line(s) in the log"; six or fewer show
    // whole, without that last line.
    constexpr std::size_t shown = 6;
    std::string text = "\n  " + heading + ":";
    for (std::size_t i = 0; i < lines.size() && i < shown; ++i) {
        text += "\n    " + lines[i];
    }
    if (lines.size() > shown) {
        text += "\n    ... " + std::to_string(lines.size() - shown) + " more line(s) in the log";
    }
    return text;
}

// What the attempt printed besides the announcements: on its error stream
// Wine's messages and the host program's, and on its report stream what Wine
// printed in place of the program (its launcher's "Application could not be
// started ..." when the file would not load as a program).
std::string streamLines(const HostAttempt& attempt, bool underWine) {
    const std::vector<std::string> errors = linesOf(attempt.run.errors);
    const std::vector<std::string> printed = printedLines(attempt.run.output);
    if (errors.empty() && printed.empty()) {
        return std::string("\n  nothing else on its streams") +
               (underWine
                    ? " (Wine's errors were asked for: " + std::string(wineDebugDefault) + " unless WINEDEBUG was set)"
                    : "");
    }
    std::string text;
    if (!errors.empty()) {
        text += shownLines(underWine ? "on its error stream (Wine's and the host program's own messages)"
                                     : "on its error stream",
                           errors);
    }
    if (!printed.empty()) {
        text += shownLines("on its report stream, in place of a report", printed);
    }
    return text;
}

// Wine's own word on why it did not start the program: the first line of the
// error stream that its loader began with "wine: " (a prefix that is not the
// user's, a library it cannot load), but not its note of a prefix it made;
// empty when there is none.
std::string wineOwnFailure(const HostAttempt& attempt) {
    for (const auto& line : linesOf(attempt.run.errors)) {
        if (line.rfind("wine: ", 0) == 0 && line.rfind("wine: created ", 0) != 0) return line;
    }
    return {};
}

std::string headline(const HostAttempt& attempt, bool underWine) {
    switch (attempt.ending) {
    case HostEnding::notStarted:
        return underWine ? "the host program did not start under Wine" : "the host program did not start";
    case HostEnding::stoppedBeforeCall: return "the host program stopped before it called the module";
    case HostEnding::crashed:
        return "the host program crashed: it had called the module's PluginMain and printed no report";
    case HostEnding::reported: break;
    }
    // Reached for the reported ending only, which has no failure of its own to name.
    return "the host program ended";
}

// The limit of open files when it is below what Wine and the host program
// need (Wine fails without saying so: "failed to initialize signal
// handlers"), as the cause and remedy of a start that failed; empty otherwise.
std::string tooFewDescriptors(bool underWine) {
    constexpr rlim_t needed = 64;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return {};
    return "the limit of open files is " + std::to_string(limit.rlim_cur) +
           (underWine ? ", too few for Wine and the host program" : ", too few for the host program") +
           ": raise it (ulimit -n, at least " + std::to_string(needed) + ") and run again";
}

std::string remedy(const HostInvocation& invocation, const HostAttempt& attempt) {
    if (attempt.ending == HostEnding::notStarted || attempt.ending == HostEnding::stoppedBeforeCall) {
        if (const std::string limit = tooFewDescriptors(invocation.underWine); !limit.empty()) return limit;
    }
    switch (attempt.ending) {
    case HostEnding::notStarted:
        if (const std::string wine = wineOwnFailure(attempt); invocation.underWine && !wine.empty()) {
            return "Wine said why it did not start it (" + wine +
                   "): that must change first, since running the capture again gives the same";
        }
        if (invocation.underWine) {
            return "run the capture again; if Wine never starts it, check that `scripts/wine-run " +
                   invocation.hostProgram +
                   " --help` prints its usage, and hold the prefix's Wine server with `scripts/wine-server start`"
                   " while capturing";
        }
        return "check that `" + invocation.hostProgram + " --help` prints its usage (rebuild the release preset)";
    case HostEnding::stoppedBeforeCall: return "what its message names kept it from calling the module";
    case HostEnding::crashed:
        return "nothing the module wrote was kept: run the capture again, and keep the log if it crashes again";
    case HostEnding::reported: break;
    }
    return {};
}

// Writes the log; false when it cannot be written.
bool writeLog(const fs::path& path, const HostInvocation& invocation, const std::vector<HostAttempt>& attempts) {
    // Opened with trunc, so the log of an earlier run in the same folder is replaced and the file
    // tells of this run alone.
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    log << "command:";
    for (const auto& argument : invocation.command) {
        log << ' ' << argument;
    }
    log << '\n';
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const HostAttempt& attempt = attempts[i];
        // Both streams go in unfiltered, announcements and carriage returns included; the message
        // shows only a cleaned extract of them.
        log << "\nattempt " << i + 1 << " of at most " << maxHostAttempts << ": " << howItEnded(attempt.run)
            << " after " << wholeMilliseconds(attempt.seconds) << "\n--- error stream\n"
            << attempt.run.errors << "--- report stream\n"
            << attempt.run.output << "--- end\n";
    }
    // Closed before the test because buffered text may reach the disk only now, and a full disk
    // would show up here.
    log.close();
    return !log.fail();
}

// The lines of the message after its headline: what the attempt printed, the log, what to try.
std::string failureDetails(const HostInvocation& invocation, const std::vector<HostAttempt>& attempts,
                           const HostAttempt& shown, const std::string& remedyText) {
    const fs::path log = invocation.logShownIn / hostLogName;
    const bool logged = writeLog(invocation.logFolder / hostLogName, invocation, attempts);
    std::string message = streamLines(shown, invocation.underWine);
    message += logged ? "\n  log: " + log.string() : "\n  log: none kept (" + log.string() + " cannot be written)";
    message += "\n  what to try: " + remedyText;
    return message;
}

std::size_t countLines(const std::string& text, const char* line) {
    const std::vector<std::string> lines = linesOf(text);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

// The signal is asked first, since the exit code tells something only when the program ended by
// itself.
std::string howItEnded(const ProgramRun& run) {
    if (run.signal != 0) {
        return "ended by signal " + std::to_string(run.signal) + " (" + strsignal(run.signal) + ")";
    }
    return "exit " + std::to_string(run.exitCode);
}

// Tests the furthest stage first. A program that reached the call has printed both announcements,
// so looking for the start first would take a crash for an early stop, and the run would be
// repeated although the module had been called.
HostEnding classifyHostOutput(const std::string& output) {
    try {
        if (!hostprogram::parseHostReports(output).empty()) {
            // Output that does not parse as reports is treated like output without any, and the
            // announcements below decide.
            return HostEnding::reported;
        }
    } catch (const hostprogram::HostReportError&) {
    }
    if (hasLine(output, hostprogram::callingAnnouncement)) {
        return HostEnding::crashed;
    }
    if (hasLine(output, hostprogram::startedAnnouncement)) {
        return HostEnding::stoppedBeforeCall;
    }
    return HostEnding::notStarted;
}

bool worthRetrying(const HostAttempt& attempt) {
    // The host program's own refusal ("qbv-host: ...") would come again.
    // So would Wine's own word on why it did not start the program.
    return (attempt.ending == HostEnding::notStarted || attempt.ending == HostEnding::stoppedBeforeCall) &&
           attempt.run.errors.find("qbv-host: ") == std::string::npos && wineOwnFailure(attempt).empty();
}

HostProgramRun runHostProgram(const HostInvocation& invocation) {
    ProgramStreams streams;
    streams.output = invocation.scratch / "host-report.txt";
    streams.errors = invocation.scratch / "host-errors.txt";
    if (invocation.underWine) {
        streams.defaultEnvironment.emplace_back(wineDebugDefault);
    }
    std::vector<HostAttempt> attempts;
    for (;;) {
        HostAttempt attempt;
        const auto started = std::chrono::steady_clock::now();
        attempt.run = runProgram(invocation.command, streams);
        attempt.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        attempt.ending = classifyHostOutput(attempt.run.output);
        attempts.push_back(attempt);
        if (attempt.ending == HostEnding::reported) {
            HostProgramRun run;
            run.reports = hostprogram::parseHostReports(attempt.run.output);
            run.run = attempt.run;
            run.seconds = attempt.seconds;
            attempts.pop_back();
            run.retried = std::move(attempts);
            return run;
        }
        if (!worthRetrying(attempt) || static_cast<int>(attempts.size()) >= maxHostAttempts) {
            break;
        }
    }

    const HostAttempt& last = attempts.back();
    std::string message = headline(last, invocation.underWine) + " (" + howItEnded(last.run) + " after " +
                          wholeMilliseconds(last.seconds);
    if (attempts.size() > 1) {
        message += "; run " + std::to_string(attempts.size()) +
                   " times, since the module had not been called and no attempt got that far";
    } else if (last.ending == HostEnding::crashed) {
        message += "; not run again, since the module had been called";
    }
    message += ")";
    message += failureDetails(invocation, attempts, last, remedy(invocation, last));
    throw HostProgramFailure(last.ending, message);
}

std::string describeUnfinishedStrips(const HostInvocation& invocation, const HostProgramRun& run,
                                     std::size_t stripCount) {
    HostAttempt attempt;
    attempt.run = run.run;
    attempt.seconds = run.seconds;
    attempt.ending = HostEnding::reported;
    std::vector<HostAttempt> attempts = run.retried;
    attempts.push_back(attempt);
    // What it printed after its last report, which is what the message shows (the log has it all).
    if (const std::size_t end = attempt.run.output.rfind("report_end=1"); end != std::string::npos) {
        attempt.run.output.erase(0, end + std::strlen("report_end=1"));
    }
    const std::size_t reported = run.reports.size();
    // Another call announced after the last report: it ended inside the next strip's call.
    const bool inCall = countLines(run.run.output, hostprogram::callingAnnouncement) > reported;
    const std::string after = "after strip " + std::to_string(reported) + " of " + std::to_string(stripCount) + " (" +
                              howItEnded(run.run) + " after " + wholeMilliseconds(run.seconds) +
                              "; not run again, since the module had been called)";
    const std::string headlineText =
        inCall ? "the host program crashed in strip " + std::to_string(reported + 1) + ", " + after
               : "the host program stopped " + after + " and reported no more strips";
    return headlineText + failureDetails(invocation, attempts, attempt,
                                         "none of the strips was kept: run the capture again, and keep the log if"
                                         " it ends the same way again");
}

// Gives an empty text when the first run succeeded, which runHost takes as nothing to print.
std::string describeRetries(const HostProgramRun& run, bool underWine) {
    if (run.retried.empty()) {
        return {};
    }
    // Only the first failed attempt is told, with one line of what it said; the error stream is
    // preferred, and the report stream serves when that is empty.
    const HostAttempt& first = run.retried.front();
    std::vector<std::string> said = linesOf(first.run.errors);
    if (said.empty()) {
        said = printedLines(first.run.output);
    }
    std::string text = headline(first, underWine) + " (" + howItEnded(first.run) + " after " +
                       wholeMilliseconds(first.seconds) + (said.empty() ? ", nothing on its streams" : ": " + said[0]) +
                       "); the module had not been called, so it was run again";
    // Every failed attempt led to one more run: two of them read "run again, 2 times", three runs
    // in all.
    if (run.retried.size() > 1) {
        text += ", " + std::to_string(run.retried.size()) + " times";
    }
    return text;
}

} // namespace capturetool
