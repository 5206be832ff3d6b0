// Every way a capture run ends, in one table: for each, its exit code,
// whether host-program.log is kept in the output folder, and what is left
// there, which the run's last line on the error stream says (an ending that
// leaves nothing in it adds no such line).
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
    captured,              // a capture that verifies
    refused,               // the module refused, the run in one piece
    refusedInStrip,        // the module refused strip k of N
    cannotCapture,         // the image, mask, region or host program cannot be used: nothing ran
    hostNotStarted,        // the host program did not start (under Wine: retried first)
    hostStoppedBeforeCall, // it started and stopped before it called the module
    hostCrashed,           // it announced a call of the module and ended without a report
    hostEndedInStrips,     // it ended after strip k of N, without the reports of the rest
    contractBroken,        // the module broke a host contract, the run in one piece
    contractBrokenInStrip, // the module broke a host contract in strip k of N
    joinFailed,            // the strips' files could not be joined into the whole's
    picturesFailed,        // source.png or selection.png could not be written
    recordFailed,          // the record of the whole could not be written
    manifestFailed,        // the capture's manifest could not be written
    notConsistent,         // the folder is not one consistent capture afterwards
    toolFailed,            // the tool's own work failed (a folder, the document file, memory)
    interrupted,           // SIGINT, SIGTERM or SIGHUP: exit code 128 + the signal
};

// What is left in the output folder when a run ends this way.
enum class Left {
    nothing,             // nothing of this run was written into it
    hostLog,             // host-program.log alone
    partOfCapture,       // maybe part of a capture, and host-program.log
    capture,             // the capture, complete
    untrustedCapture,    // the module's files, which its broken contract makes untrustworthy
    completeStrips,      // strips 1 to k complete, no whole
    stripsAndPart,       // strips 1 to k complete, strip k + 1 maybe in part, host-program.log, no whole
    allStrips,           // every strip complete, the whole's files in part, no record of the whole
    joinedWithoutRecord, // every strip, the whole's pixel files, no record of the whole
    withoutPictures,     // in one piece the capture without its pictures; in strips as joinedWithoutRecord
    withoutManifest      // the capture, without its manifest
};

struct EndingEntry {
    RunEnding ending;
    const char* name; // as tools/README.md lists it
    int exitCode;     // for interrupted, 128, to which the signal is added
    bool logKept;     // host-program.log in the output folder
    Left left;
};

// The whole table, in the order of RunEnding.
std::span<const EndingEntry> runEndings();
const EndingEntry& endingEntry(RunEnding ending);

// Where a run stands, for the line that says what is left.
struct RunPlace {
    std::filesystem::path folder; // the output folder
    std::size_t stripCount = 0;   // 0 for a run in one piece
    std::size_t stripsDone = 0;   // the strips complete
};

// "strips 0001 to 0003 are complete in OUT/strips", "no strip was completed".
std::string describeCompleteStrips(const RunPlace& place);

// The line of what is left in the folder, without the "qbv-capture: "
// prefix; empty for Left::nothing and Left::capture.
std::string describeLeft(Left left, const RunPlace& place);

// The end of a run that did not succeed: what stopped it (the first
// failure's own words, without the "qbv-capture: " prefix; a line after the
// first carries its own prefix, or starts with spaces under the first) and
// where it stood.
class RunEnded : public std::runtime_error {
public:
    RunEnded(RunEnding ending, const std::string& cause, RunPlace place = {})
        : std::runtime_error(cause), ending_(ending), place_(std::move(place)) {}
    [[nodiscard]] RunEnding ending() const { return ending_; }
    [[nodiscard]] const RunPlace& place() const { return place_; }

private:
    RunEnding ending_;
    RunPlace place_;
};

// Prints `ended` on the error stream, its cause after "qbv-capture: " and
// then the line of what is left, and gives its exit code.
int reportRunEnded(const RunEnded& ended);

} // namespace capturetool
