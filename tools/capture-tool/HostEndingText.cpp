/*
 * Turns the attempts of the host program into text for the user and into a log file. The captured
 * streams are first cut into clean lines by linesOf, on which the announcement filter, the search
 * for Wine's own message and the counting of calls all rest. failureDetails joins the printed
 * lines, the log's path and the advice into the part below a headline, and writes the log as it
 * does so. The build folder must therefore still exist when a message is made, and the log has to
 * be moved to the output folder afterwards for the path shown to be right.
 */
#include "tools/capture-tool/HostEndingText.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/capture-tool/HostRetry.h"
#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

// The lines of a report stream that had no report, without the announcements.
std::vector<std::string> printedLines(const std::string& output) {
    std::vector<std::string> printed;
    for (const auto& line : linesOf(output)) {
        // Compares whole lines, which works for a Windows program's output too, since linesOf has
        // already removed the carriage returns.
        if (line != hostprogram::startedAnnouncement && line != hostprogram::callingAnnouncement) {
            printed.push_back(line);
        }
    }
    return printed;
}

// Up to a few lines under a heading, the rest left to the log.
std::string shownLines(const std::string& heading, const std::vector<std::string>& lines) {
    // With 9 lines, the first 6 are shown, followed by "... 3 more line(s) in the log".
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
std::string streamLines(const ProgramResult& attempt, bool underWine) {
    const std::vector<std::string> errors = linesOf(attempt.errors);
    const std::vector<std::string> printed = printedLines(attempt.output);
    // Says outright that the streams were empty, and under Wine which messages had been asked for,
    // so that silence is not taken for output that got lost.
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

// The limit of open files when it is below what Wine and the host program
// need (Wine fails without saying so: "failed to initialize signal
// handlers"), as the cause and remedy of a start that failed; empty otherwise.
std::string tooFewDescriptors(bool underWine) {
    constexpr rlim_t needed = 64;
    struct rlimit limit {};
    // Checks the soft limit of this process, which a child process inherits. 63 gives the advice
    // and 64 does not; when the limit cannot be read, it is not put forward as the cause.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return {};
    return "the limit of open files is " + std::to_string(limit.rlim_cur) +
           (underWine ? ", too few for Wine and the host program" : ", too few for the host program") +
           ": raise it (ulimit -n, at least " + std::to_string(needed) + ") and run again";
}

// Writes the log; false when it cannot be written.
bool writeLog(const fs::path& path, const HostOutcome& run) {
    // Truncates, so the file holds just the attempts of this run.
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    log << "command:";
    for (const auto& argument : run.command) {
        log << ' ' << argument;
    }
    log << '\n';
    for (std::size_t i = 0; i < run.attempts.size(); ++i) {
        const ProgramResult& attempt = run.attempts[i];
        log << "\nattempt " << i + 1 << " of at most " << maxHostAttempts << ": " << howItEnded(attempt) << " after "
            << wholeMilliseconds(attempt.seconds) << "\n--- error stream\n"
            << attempt.errors << "--- report stream\n"
            << attempt.output << "--- end\n";
    }
    // A failed open or write leaves the stream in a failed state, and close flushes what is still
    // buffered, so the one test after it covers the whole log. Testing before close would miss an
    // error in the last flush.
    log.close();
    return !log.fail();
}

std::size_t countLines(const std::string& text, const char* line) {
    // Counts whole lines equal to `line`; a longer line that contains it does not count.
    const std::vector<std::string> lines = linesOf(text);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // The carriage return goes before the test for emptiness, so that a blank line ending in
        // CRLF is dropped as well: "a\r\n\r\nb" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string howItEnded(const ProgramResult& attempt) {
    // A signal takes precedence: the exit code is given only when there was none.
    if (attempt.signal != 0) {
        return "ended by signal " + std::to_string(attempt.signal) + " (" + strsignal(attempt.signal) + ")";
    }
    return "exit " + std::to_string(attempt.exitCode);
}

std::string wholeMilliseconds(double seconds) {
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest for times that are not
    // negative: 0.0126 s becomes 13.1 and prints "13 ms", 0.0124 s becomes 12.9 and prints "12
    // ms".
    return std::to_string(static_cast<long long>(seconds * 1e3 + 0.5)) + " ms";
}

std::string wineOwnFailure(const ProgramResult& attempt) {
    for (const auto& line : linesOf(attempt.errors)) {
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // a prefix. The search goes on past a "wine: created " note, so a real failure after it is
        // still found.
        if (line.rfind("wine: ", 0) == 0 && line.rfind("wine: created ", 0) != 0) return line;
    }
    return {};
}

std::string headline(const ProgramResult& attempt, bool underWine) {
    switch (endingOf(attempt)) {
    case HostEnding::notStarted:
        return underWine ? "the host program did not start under Wine" : "the host program did not start";
    case HostEnding::stoppedBeforeCall: return "the host program stopped before it called the module";
    case HostEnding::crashed:
        return "the host program crashed: it had called the module's PluginMain and printed no report";
    // Has no headline of its own and falls through to the general one below the switch.
    case HostEnding::reported: break;
    }
    return "the host program ended";
}

std::string remedy(const HostCall& call, const ProgramResult& attempt) {
    const HostEnding ending = endingOf(attempt);
    const bool underWine = call.host.underWine;
    // The descriptor limit is looked at before anything else, and only for runs that never reached
    // the module: when it is too low, it replaces the advice of the switch, Wine's own message
    // included.
    if (ending == HostEnding::notStarted || ending == HostEnding::stoppedBeforeCall) {
        if (const std::string limit = tooFewDescriptors(underWine); !limit.empty()) return limit;
    }
    switch (ending) {
    case HostEnding::notStarted:
        // Wine's message counts only under Wine. It comes before the general advice because that
        // advice begins with running the capture again, which would not help here.
        if (const std::string wine = wineOwnFailure(attempt); underWine && !wine.empty()) {
            return "Wine said why it did not start it (" + wine +
                   "): that must change first, since running the capture again gives the same";
        }
        if (underWine) {
            return "run the capture again; if Wine never starts it, check that `scripts/wine-run " + call.host.program +
                   " --help` prints its usage, and hold the prefix's Wine server with `scripts/wine-server start`"
                   " while capturing";
        }
        return "check that `" + call.host.program + " --help` prints its usage (rebuild the release preset)";
    case HostEnding::stoppedBeforeCall: return "what its message names kept it from calling the module";
    case HostEnding::crashed:
        return "nothing the module wrote was kept: run the capture again, and keep the log if it crashes again";
    case HostEnding::reported: break;
    }
    return {};
}

std::string failureDetails(const HostCall& call, const HostOutcome& run, const ProgramResult& shown,
                           const std::string& remedyText) {
    // The message names the log in the output folder, while the next line writes it in the build
    // folder; HostCall's keepLog moves it from one to the other.
    const fs::path log = call.output / hostLogName;
    const bool logged = writeLog(call.folder / hostLogName, run);
    std::string message = streamLines(shown, call.host.underWine);
    // A log that cannot be written does not stop the message: it says that none was kept and still
    // gives the output and the advice.
    message += logged ? "\n  log: " + log.string() : "\n  log: none kept (" + log.string() + " cannot be written)";
    message += "\n  what to try: " + remedyText;
    return message;
}

std::string describeUnfinishedStrips(const HostCall& call, const HostOutcome& run, std::size_t stripCount) {
    // What it printed after its last report, which is what the message shows (the log has it all).
    ProgramResult shown = run.last();
    // Works on the copy, so the full output stays in `run` for the log and for the count of calls
    // below. The cut goes just past the last end line; the line break left over disappears in
    // linesOf. Without an end line, the whole output is shown.
    if (const std::size_t end = shown.output.rfind(hostprogram::reportEndLine); end != std::string::npos) {
        shown.output.erase(0, end + std::strlen(hostprogram::reportEndLine));
    }
    const std::size_t reported = run.reports.size();
    // Another call announced after the last report: it ended inside the next strip's call.
    const bool inCall = countLines(run.last().output, hostprogram::callingAnnouncement) > reported;
    const std::string after = "after strip " + std::to_string(reported) + " of " + std::to_string(stripCount) + " (" +
                              howItEnded(run.last()) + " after " + wholeMilliseconds(run.last().seconds) +
                              "; not run again, since the module had been called)";
    const std::string headlineText =
        inCall ? "the host program crashed in strip " + std::to_string(reported + 1) + ", " + after
               : "the host program stopped " + after + " and reported no more strips";
    return headlineText + failureDetails(call, run, shown,
                                         "none of the strips was kept: run the capture again, and keep the log if"
                                         " it ends the same way again");
}

std::string describeRetries(const HostOutcome& run, bool underWine) {
    if (run.attempts.size() < 2) {
        return {};
    }
    // The first attempt is the one described, since it is what caused the program to be run again.
    // Its error stream is preferred; the report stream is used only when the error stream has no
    // lines, and just the first line is quoted.
    const ProgramResult& first = run.attempts.front();
    std::vector<std::string> said = linesOf(first.errors);
    if (said.empty()) {
        said = printedLines(first.output);
    }
    const std::size_t retried = run.attempts.size() - 1;
    std::string text = headline(first, underWine) + " (" + howItEnded(first) + " after " +
                       wholeMilliseconds(first.seconds) + (said.empty() ? ", nothing on its streams" : ": " + said[0]) +
                       "); the module had not been called, so it was run again";
    // Two attempts are one retry and end with "it was run again"; three attempts add ", 2 times".
    if (retried > 1) {
        text += ", " + std::to_string(retried) + " times";
    }
    return text;
}

} // namespace capturetool
