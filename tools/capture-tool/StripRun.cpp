/*
 * Captures a region in full-width strips with one run of the host program, and joins the strips'
 * pixel files into the whole's. The constructor plans the strips and makes their folders; the
 * later steps all read that plan, which no longer changes. While the host program runs, its
 * reports release strips to StripJoiner one by one, so joining overlaps capturing. Once it has
 * ended, checkReports decides whether every strip succeeded, and only then does join make the
 * pictures, wait for the joiner and write the record. The stages report their failures as
 * RunEnded, with an ending that tells them apart.
 */
#include "tools/capture-tool/StripRun.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "request/CaptureRequest.h"
#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/StripLayout.h"
#include "tools/capture-tool/HostEndingText.h"
#include "tools/capture-tool/OutputFailureCause.h"
#include "tools/capture-tool/RunPhase.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/StripJoin.h"
#include "tools/capture-tool/StripJoiner.h"
#include "tools/capture-tool/StripProgress.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/capture-tool/TestHold.h"

namespace capturetool {

namespace fs = std::filesystem;

// The tool cuts by the folder model's strip layout what the module would
// refuse whole, and says so in the module's limit; the verifier checks the
// strips by a layout and a limit of its own.

void checkStripsPossible(const toolcommon::Region& region) {
    // Zero rows per strip means that not even one full-width row fits the limit, and cutting by
    // rows cannot make a row narrower.
    if (capturefolder::rowsPerStrip(region.width()) == 0) {
        throw RunEnded(RunEnding::cannotCapture,
                       "one row of the region, " + withThousands(region.width()) + " pixels, is more than the " +
                           withThousands(kMaxCapturePixels) +
                           " pixels one capture holds, so it cannot be captured in strips: give a --region at most " +
                           withThousands(kMaxCapturePixels) + " pixels wide");
    }
}

StripRun::StripRun(const toolcommon::Region& region, fs::path folder, fs::path shownAs)
    : folder_(std::move(folder)), shownAs_(std::move(shownAs)), region_(region) {
    // Checked before planFolders, so a refused region leaves no folder behind and no layout is
    // made with strips of zero rows.
    checkStripsPossible(region);
    width_ = static_cast<std::uint32_t>(region.width());
    height_ = static_cast<std::uint32_t>(region.height());
    planFolders();
}

// The folders go into the build folder, which the run made empty: each is new.
void StripRun::planFolders() {
    const auto make = [](const fs::path& path) {
        std::error_code error;
        // create_directory returns false without an error when the directory is already there.
        // That is refused too, so a strip never shares a folder with older files.
        if (!fs::create_directory(path, error) || error) {
            throw RunEnded(RunEnding::toolFailed, "cannot make the strip folder " + path.string() + ": " +
                                                      (error ? error.message() : "something else has that name"));
        }
    };
    // The parent comes first, because create_directory makes one level only.
    make(folder_ / capturefolder::stripsFolderName);
    for (std::uint64_t number = 1; number <= capturefolder::stripCount(width_, height_); ++number) {
        Strip strip;
        strip.number = number;
        strip.region = capturefolder::stripRegion(region_, number);
        strip.folder = folder_ / capturefolder::stripFolderPath(number);
        strip.shownAs = shownAs_ / capturefolder::stripFolderPath(number);
        make(strip.folder);
        // Strips are added in number order, so strip N stands at index N - 1; printStrip and
        // checkReports look strips up that way.
        strips_.push_back(std::move(strip));
    }
}

std::vector<std::string> StripRun::moduleFiles() const {
    std::vector<std::string> files;
    for (const Strip& strip : strips_) {
        for (std::string& path : capturefolder::moduleFilePaths(strip.number)) files.push_back(std::move(path));
    }
    return files;
}

std::string StripRun::describeRows(const Strip& strip) const {
    // `bottom` is one past the last row: a strip with top 0 and bottom 4000 reads "rows 0 to
    // 3999". It is widened to 64 bits before the subtraction, so that the smallest value cannot
    // overflow.
    return "strip " + std::to_string(strip.number) + " of " + std::to_string(strips_.size()) + " (rows " +
           std::to_string(strip.region.top) + " to " + std::to_string(std::int64_t{strip.region.bottom} - 1) + ")";
}

void StripRun::printPlan() const {
    const std::uint64_t rows = capturefolder::rowsPerStrip(width_);
    // The last strip takes the rows that are left and may be shorter: 10,000 rows at 4,000 a strip
    // make three strips, the last of 2,000.
    const std::uint64_t lastRows = capturefolder::stripRows(width_, height_, strips_.size());
    printLine("strips", std::to_string(strips_.size()) + " strips of " + withThousands(rows) + " rows" +
                            (lastRows != rows ? " (the last " + withThousands(lastRows) + ")" : "") + ", " +
                            withThousands(width_) + " x " + withThousands(height_) + " = " +
                            withThousands(std::uint64_t{width_} * height_) + " pixels, more than the " +
                            withThousands(kMaxCapturePixels) + " one capture holds");
}

// The line that a strip's report gives, as the strip ends.
void StripRun::printStrip(const hostprogram::HostReport& report) const {
    // The number comes from the host program's output and is used as an index below, so one
    // outside the plan prints nothing. This runs on the watching thread as well as the caller's,
    // and reads only the plan.
    if (report.strip < 1 || static_cast<std::size_t>(report.strip) > strips_.size()) {
        return;
    }
    const Strip& strip = strips_[static_cast<std::size_t>(report.strip - 1)];
    progressStrips(static_cast<std::size_t>(report.strip), strips_.size());
    const std::string label = "strip " + std::to_string(strip.number) + " of " + std::to_string(strips_.size());
    const std::string rows = "rows " + std::to_string(strip.region.top) + " to " +
                             std::to_string(std::int64_t{strip.region.bottom} - 1) + " into " + strip.shownAs.string();
    // A failed strip gets only a short line here; checkReports gives the reason once the host
    // program has ended.
    printLine(label, report.result == 0 ? rows + ", module " + millisecondsToOneDecimal(report.moduleNanoseconds / 1e9)
                                        : rows + ": failed");
}

ModuleFigures StripRun::capture(const HostCall& call, hostprogram::HostCommandLine hostLine, bool pictures,
                                PhaseTimes& phases) {
    // The requests go in plan order, which is the order checkReports assumes when it matches
    // reports to strips.
    for (const Strip& strip : strips_) {
        hostprogram::StripRequest request;
        request.region = strip.region;
        request.encodedOutputDirectory = hostFolderName(call.host, strip.folder);
        hostLine.strips.push_back(std::move(request));
    }
    // The strips take the place of the single region. hostLine is this call's own copy, so the
    // caller's keeps its region.
    hostLine.region.reset();
    printPlan();

    phases.start("host and module");
    const std::vector<std::string> arguments = hostprogram::toArguments(hostLine);
    // Each strip that ended well is joined into the whole while the next is
    // captured; the first that did not ends the joining (checkReports says why).
    StripJoiner joiner(folder_, wholePlans());
    // The progress callback holds references to this count, to `joining` and to the joiner. All
    // three are declared before `progress`, so they outlive it when an exception unwinds.
    std::size_t endedWell = 0;
    bool joining = true;
    // The host program's report stream, watched while it runs.
    StripProgress progress(reportStreamFile(call), [&](const hostprogram::HostReport& report) {
        printStrip(report);
        // Once false, `joining` stays false. If strips 1 and 2 end well and 3 fails, the joiner
        // hears 1, then 2, and a good report for strip 4 does not start it again. A report out of
        // sequence stops it too, as the joiner takes a count of leading strips, not a strip
        // number.
        joining = joining && report.result == 0 && report.contractsKept &&
                  report.strip == static_cast<std::int64_t>(endedWell) + 1;
        if (joining) joiner.stripsEnded(++endedWell);
    });
    const HostOutcome outcome = runHostForCapture(call, arguments, true);
    // Hands on the reports the watcher had not reached yet, on this thread. It must come before
    // join(), because the joiner's finish() throws when fewer strips have ended than the plan
    // holds.
    progress.finish(outcome.last().output);
    phases.stop();

    // If this throws, the joiner's destructor gives up the unfinished wholes and waits for its
    // threads.
    ModuleFigures figures = checkReports(call, outcome);
    printLine("time host, module",
              millisecondsToOneDecimal(phases.seconds("host and module")) + " (the host program's document read " +
                  millisecondsToOneDecimal(static_cast<double>(figures.documentNanoseconds) / 1e9) + ", the module's " +
                  std::to_string(figures.calls) + " calls " +
                  millisecondsToOneDecimal(static_cast<double>(figures.moduleNanoseconds) / 1e9) + ")");
    join(joiner, pictures, phases);
    return figures;
}

// The whole's two pixel files, each from the strips' files of its name in strip order.
std::vector<WholePlan> StripRun::wholePlans() const {
    std::vector<WholePlan> wholes;
    for (const auto& [name, bytesPerPixel] : capturefolder::pixelFiles) {
        WholePlan whole{name, {}, {}};
        for (const Strip& strip : strips_) {
            // partNames and parts grow together, since the joiner uses one index for both. The
            // byte count is what append() demands of the file: at 4 bytes per pixel, a strip of
            // 1,000 x 500 pixels must hold 2,000,000 bytes.
            whole.partNames.push_back(capturefolder::stripFolderPath(strip.number) + "/" + name);
            whole.parts.push_back({strip.folder / name, std::uint64_t{bytesPerPixel} * strip.region.pixelCount()});
        }
        wholes.push_back(std::move(whole));
    }
    return wholes;
}

ModuleFigures StripRun::checkReports(const HostCall& call, const HostOutcome& outcome) const {
    const std::vector<hostprogram::HostReport>& reports = outcome.reports;
    ModuleFigures figures;
    figures.width = width_;
    figures.height = height_;
    figures.calls = reports.size();
    // Every report's violations are printed before any failure is thrown, as the broken-contract
    // message below refers to "the host contract above".
    for (const auto& report : reports) {
        printViolations(report);
        figures.moduleNanoseconds += report.moduleNanoseconds;
        figures.contractsKept = figures.contractsKept && report.contractsKept;
    }
    // The first strip that failed ends the run; the strips before it are complete.
    const auto failed = std::find_if(reports.begin(), reports.end(), [](const hostprogram::HostReport& report) {
        // A strip can fail with result 0, when the module answered well but broke the contract.
        return report.result != 0 || !report.contractsKept;
    });
    if (!reports.empty()) {
        const hostprogram::HostReport& answer = failed != reports.end() ? *failed : reports.back();
        noteModule(answer.result, answer.message, true);
    }
    if (failed != reports.end()) {
        // The failed report's index is the number of strips before it: the third report gives 2,
        // and strips_[2] is strip 3. The bound keeps the index inside the plan should there be
        // more reports than strips.
        const auto done = static_cast<std::size_t>(failed - reports.begin());
        const Strip& strip = strips_[std::min(done, strips_.size() - 1)];
        // The result is looked at first, so a strip that failed both ways is reported with the
        // module's own message.
        if (failed->result != 0) {
            throw RunEnded(RunEnding::refusedInStrip,
                           describeModuleFailure(*failed, describeRows(strip) + ": ",
                                                 outputFailureCause(failed->message, strip.folder), call));
        }
        throw RunEnded(RunEnding::contractBrokenInStrip,
                       describeRows(strip) + ": the module broke the host contract above, so the strip is not a "
                                             "capture and no strip after it was tried");
    }
    // No report failed, yet some strips have none: the host program ended before it reached them.
    if (reports.size() < strips_.size()) {
        const std::string message = describeUnfinishedStrips(call, outcome, strips_.size());
        if (call.keepLog) call.keepLog();
        throw RunEnded(RunEnding::hostEndedInStrips, message);
    }
    const hostprogram::HostReport& last = reports.back();
    // The document's reading time is taken from the first report alone, while the module's time
    // was summed over all of them.
    figures.documentNanoseconds = reports.front().documentNanoseconds;
    figures.dirty = last.dirty;
    figures.srgbProfileLine = last.srgbProfile.empty() ? "" : describeSrgbProfile(last);
    return figures;
}

// The whole: the last strips' files joined into it (the earlier ones were
// as they ended), while the pictures of the whole are made from the strips'
// files (the same bytes); then, once both are joined, the whole's record.
// The join's failure is the one reported when both fail: the pictures' can
// follow from it.
void StripRun::join(StripJoiner& joiner, bool pictures, PhaseTimes& phases) {
    setInterruptedPhase(describePhase("join"));
    holdIfAsked("join");
    // Taken after the host program's run, while the joiner may already have closed the last whole.
    // The difference is then negative and shown as 0: a start at 10.0 s and an end at 9.8 s give
    // 0, not -0.2.
    const auto start = PhaseTimes::Clock::now();
    std::optional<RunEnded> picturesFailed;
    if (pictures) {
        std::vector<fs::path> sources;
        std::vector<fs::path> masks;
        for (const Strip& strip : strips_) {
            // The pictures read the strips' files, as the joiner's threads may still be writing
            // the whole's.
            sources.push_back(strip.folder / capturefolder::sourceFileName);
            masks.push_back(strip.folder / capturefolder::maskFileName);
        }
        phases.start("pictures");
        try {
            pictures_ = writeCapturePictures(folder_, width_, height_, sources, masks);
        } catch (const std::runtime_error& error) {
            // Kept rather than thrown, so that the joiner is still waited for and its failure can
            // take precedence.
            picturesFailed.emplace(RunEnding::picturesFailed, error.what());
        }
        phases.stop();
    }
    try {
        // Waits for every whole to be closed and replaces digests_ entirely, so the record's
        // digest has to be added after it.
        digests_ = joiner.finish();
    } catch (const std::runtime_error& error) {
        throw RunEnded(RunEnding::joinFailed, error.what());
    }
    // What the join took beyond the host program's run.
    const double joinSeconds = std::max(0.0, std::chrono::duration<double>(joiner.finishedAt() - start).count());
    // Thrown before the record is written, so a record of the whole exists only when the join and
    // any pictures asked for succeeded.
    if (picturesFailed) {
        throw *picturesFailed;
    }
    try {
        digests_[capturefolder::recordFileName] =
            writeRecordOfWhole(folder_, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_));
    } catch (const std::runtime_error& error) {
        throw RunEnded(RunEnding::recordFailed, std::string("cannot write the record of the whole: ") + error.what());
    }
    printLine("time join", millisecondsToOneDecimal(joinSeconds) + " after the host program (source.rgba and " +
                               "selection.mask of " + std::to_string(strips_.size()) +
                               " strips, each strip joined as it ended" + (pictures ? ", beside the pictures" : "") +
                               ", then the record of the whole)");
}

} // namespace capturetool
