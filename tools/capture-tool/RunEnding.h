// Every ending of a capture run, in one table: for each, its exit code,
// whether host-program.log is kept in the output folder, and what is left
// there, which the run's last line on the error stream says. --help's exit
// lines are made from it, and tools/README.md's table is checked against it.
//
// A run builds its capture in a private folder inside the output folder
// (BuildFolder.h), and only a capture that verified replaces the earlier
// one: every ending but a capture leaves the folder as it was, the earlier
// capture in it untouched, with at most the host program's log added.
//
// A run that does not succeed throws RunEnded from where it stopped; main
// prints its lines and exits with its entry's code. The first failure is the
// one that ends the run: a later one that follows from it is not reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace capturetool {

enum class RunEnding {
    captured,              // a capture that verifies, in place of the earlier one
    helpShown,             // --help
    versionShown,          // --version
    badCommandLine,        // the command line cannot be taken
    refused,               // the module refused (or would: judged before it runs), the run in one piece
    refusedInStrip,        // the module refused strip k of N
    cannotCapture,         // the image, mask, region, folders or host program cannot be used: nothing ran
    hostNotStarted,        // the host program did not start (under Wine: retried first)
    hostNotRunnable,       // the native host program cannot be run: found before anything runs
    hostStoppedBeforeCall, // it started and stopped before it called the module
    hostCrashed,           // it announced a call of the module and ended without a report
    hostEndedInStrips,     // it ended after strip k of N, without the reports of the rest
    contractBroken,        // the module broke a host contract, the run in one piece
    contractBrokenInStrip, // the module broke a host contract in strip k of N
    joinFailed,            // the strips' files could not be joined into the whole's
    picturesFailed,        // source.png or selection.png could not be written
    recordFailed,          // the record of the whole could not be written
    manifestFailed,        // the capture's manifest could not be written
    outputReplaced,        // the output folder was replaced or removed during the run
    swapFailed,            // the capture could not be moved in place of the earlier one
    toolFailed,            // the tool's own work failed (a folder, the document file, memory)
    notConsistent,         // the capture built is not one consistent capture
    interrupted,           // a signal that ends a run: exit code 128 + the signal
};

// What is left in the output folder when a run has this ending.
enum class Left {
    asItWas, // the folder as it was: the earlier capture untouched, or nothing
    hostLog, // as it was, and host-program.log
    capture, // the capture, complete, in place of the earlier one
};

struct EndingEntry {
    RunEnding ending;
    const char* id;   // the name a script reads in --json's "ending": "refused-in-strip"
    const char* name; // as tools/README.md's table names it
    int exitCode;     // for interrupted, 128, to which the signal is added
    Left left;
};

// The whole table, in the order of RunEnding.
std::span<const EndingEntry> runEndings();
const EndingEntry& endingEntry(RunEnding ending);

// What the output folder held when the run took it, for the line of what is
// left: its path, and whether an earlier capture's files were in it. Until
// it is set, the line names no folder.
void setOutputFolderState(const std::filesystem::path& folder, bool earlierCapture);

// The image and mask of the run, as the command line or the sample names
// them ("-" for standard input), for the ending's line; until they are set,
// it names none.
void setInputNames(const std::filesystem::path& image, const std::filesystem::path& mask);

// The line of what is left in the folder, without the "qbv-capture: "
// prefix; empty for a capture and before the folder is known.
std::string describeLeft(Left left);

// The exit lines of --help, one or more for each exit code, from the table.
std::string describeExitCodes();

// The row of tools/README.md's table for `entry`: "| 1 | the module refused | no | ... |".
std::string readmeRow(const EndingEntry& entry);

// The end of a run that did not succeed: what stopped it (the first
// failure's own words, without the "qbv-capture: " prefix; a line after the
// first carries its own prefix, or starts with spaces under the first).
class RunEnded : public std::runtime_error {
public:
    RunEnded(RunEnding ending, const std::string& cause) : std::runtime_error(cause), ending_(ending) {}
    [[nodiscard]] RunEnding ending() const { return ending_; }

private:
    RunEnding ending_;
};

// A failure before anything runs, of what the run was given (the output
// folder, the host program): exit 1, nothing written.
struct ToolFailure : RunEnded {
    explicit ToolFailure(const std::string& message) : RunEnded(RunEnding::cannotCapture, message) {}
};

// The cause of `ended` as its line says it, paths in the build folder shown
// as they will be in the output folder: its first line names what it
// concerns, the image, the mask or the output folder, and where it names
// none of them it is said of the image ("photo.png: the host program
// crashed ..."), so that a batch's log tells which capture failed.
std::string describeCause(const RunEnded& ended);

// Prints `ended` on the error stream, its cause (describeCause) after "qbv-capture: ", a
// line of remedy when the cause is a limit of the system (a file-size limit,
// descriptors, threads), and then the line of what is left (none for a folder that held no capture and
// is as it was), and gives its exit code.
int reportRunEnded(const RunEnded& ended);

} // namespace capturetool
