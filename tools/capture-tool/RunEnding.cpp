/*
 * Turns the way a run ended into an exit code and the lines printed on the error stream. One
 * constant table ties each ending to its code and to a Left value, and describeLeft words that
 * value using the folder and strip counts of the RunPlace. reportRunEnded joins the two: it looks
 * up the entry for a caught RunEnded, prints its cause and what is left, and returns the code. The
 * table is indexed by the enum's value, so its rows must stay in the order of RunEnding.
 */
#include "tools/capture-tool/RunEnding.h"

#include <cstdio>

#include "tools/capture-tool/Interruption.h"
#include "tools/verify/StripLayout.h"

namespace capturetool {
namespace {

// clang-format off
constexpr EndingEntry endings[] = {
    {RunEnding::captured,              "captured",                            0, false, Left::capture},
    {RunEnding::refused,               "the module refused",                  1, false, Left::nothing},
    {RunEnding::refusedInStrip,        "the module refused strip k of N",     1, false, Left::completeStrips},
    {RunEnding::cannotCapture,         "cannot be captured",                  1, false, Left::nothing},
    {RunEnding::hostNotStarted,        "the host program did not start",      3, true,  Left::hostLog},
    {RunEnding::hostStoppedBeforeCall, "the host program stopped before the call", 3, true, Left::hostLog},
    {RunEnding::hostCrashed,           "the host program crashed in the call", 3, true, Left::partOfCapture},
    {RunEnding::hostEndedInStrips,     "the host program ended after strip k of N", 3, true, Left::stripsAndPart},
    {RunEnding::contractBroken,        "a host contract broken",              4, false, Left::untrustedCapture},
    {RunEnding::contractBrokenInStrip, "a host contract broken in strip k of N", 4, false, Left::completeStrips},
    {RunEnding::joinFailed,            "the join failed",                     5, false, Left::allStrips},
    {RunEnding::picturesFailed,        "the pictures failed",                 5, false, Left::withoutPictures},
    {RunEnding::recordFailed,          "the record of the whole failed",      5, false, Left::joinedWithoutRecord},
    {RunEnding::manifestFailed,        "the manifest failed",                 5, false, Left::withoutManifest},
    {RunEnding::notConsistent,         "not consistent",                      6, false, Left::nothing},
    {RunEnding::toolFailed,            "the tool's own work failed",          5, false, Left::nothing},
    {RunEnding::interrupted,           "interrupted",                         128, false, Left::nothing},
};
// clang-format on

static_assert(std::size(endings) == static_cast<std::size_t>(RunEnding::interrupted) + 1);

} // namespace

// Strips are numbered from 1 and complete in order, so the count alone gives the range: stripsDone
// 3 names the folders of strips 1 and 3.
std::string describeCompleteStrips(const RunPlace& place) {
    const std::string folder = (place.folder / "strips").string();
    // Without this case a count of 0 would read as a range from strip 1 to strip 0.
    if (place.stripsDone == 0) {
        return "no strip was completed";
    }
    if (place.stripsDone == 1) {
        return "strip " + verify::stripFolderName(1) + " is complete in " + folder;
    }
    return "strips " + verify::stripFolderName(1) + " to " + verify::stripFolderName(place.stripsDone) +
           " are complete in " + folder;
}

std::span<const EndingEntry> runEndings() {
    return endings;
}

// Uses the enum's value as the index, with no search and no range check. The static_assert above
// compares only the number of rows, so two swapped rows would still compile and give the wrong
// exit code.
const EndingEntry& endingEntry(RunEnding ending) {
    return endings[static_cast<std::size_t>(ending)];
}

std::string describeLeft(Left left, const RunPlace& place) {
    const std::string out = place.folder.string();
    const std::string noWhole = "; no record of the whole was written";
    switch (left) {
    case Left::nothing:
    case Left::capture: return {};
    case Left::hostLog: return "only host-program.log was written into " + out + ": it holds no capture";
    case Left::partOfCapture: return out + " may hold part of a capture (qbv-verify " + out + " tells)";
    case Left::untrustedCapture:
        return out + " holds the module's files, but the module broke a host contract while it wrote them: do not "
                     "use them as a capture";
    case Left::completeStrips: return describeCompleteStrips(place) + noWhole;
    // The strip after the last complete one is the one that may be partial: with stripsDone 2,
    // strips 1 to 2 are complete and strip 3 is the one to check.
    case Left::stripsAndPart:
        return describeCompleteStrips(place) + ", strip " + verify::stripFolderName(place.stripsDone + 1) +
               " may hold part of one (qbv-verify " + (place.folder / "strips").string() + "/" +
               verify::stripFolderName(place.stripsDone + 1) + " tells)" + noWhole;
    case Left::allStrips:
        return describeCompleteStrips(place) + ", the whole's source.rgba and selection.mask in " + out +
               " may be in part" + noWhole;
    case Left::withoutPictures:
        // stripCount is 0 for a run in one piece, whose capture is whole but for the pictures. In
        // strips the record of the whole is absent too, so the case falls through to the joined
        // wording.
        if (place.stripCount == 0) {
            return "the capture in " + out + " is complete, without its pictures";
        }
        [[fallthrough]];
    case Left::joinedWithoutRecord:
        return describeCompleteStrips(place) + ", and the whole's source.rgba and selection.mask are joined in " + out +
               noWhole;
    case Left::withoutManifest: return "the capture in " + out + " is complete, without its manifest";
    }
    // Reached only by a value that is no enumerator, since each case above returns.
    return {};
}

int reportRunEnded(const RunEnded& ended) {
    const EndingEntry& entry = endingEntry(ended.ending());
    // Held until the function returns, so it spans both lines and the flush.
    const auto lock = lockOutput();
    std::fprintf(stderr, "qbv-capture: %s\n", ended.what());
    // An empty description means nothing to add, so the cause stands alone.
    if (const std::string left = describeLeft(entry.left, ended.place()); !left.empty()) {
        std::fprintf(stderr, "qbv-capture: %s\n", left.c_str());
    }
    std::fflush(stderr);
    return entry.exitCode;
}

} // namespace capturetool
