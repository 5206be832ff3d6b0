/*
 * Runs the host program once and turns its report into the figures of the capture. The run is
 * timed as one phase, and its result and violations are noted before the result is judged, so a
 * refused run leaves them too. A result other than 0 ends in RunEnded; the figures are filled only
 * after a result of 0.
 */
#include "tools/capture-tool/OnePieceCapture.h"

#include <string>

#include "tools/capture-tool/HostEndingText.h"
#include "tools/capture-tool/OutputFailureCause.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {
namespace {

// What the module's failure message leaves out, when there is something.
std::string failureHint(const hostprogram::HostReport& report, const document::ImageDocument& doc,
                        const toolcommon::Region& region) {
    // The message is compared whole, so a module that words this otherwise gets no hint.
    if (report.message != "Capture region invalid or too large") {
        return {};
    }
    if (region.empty()) {
        return ": the region is empty (right and bottom are exclusive)";
    }
    // A region inside the image over the limit is captured in strips, so a refused one lies outside.
    if (!region.inside(toolcommon::Region::wholeOf(doc.bounds))) {
        return ": the region does not lie inside the " + std::to_string(doc.width()) + " x " +
               std::to_string(doc.height()) + " image";
    }
    return {};
}

} // namespace

// `hostLine` is a copy, so the folder and region set here do not reach the caller's. `asked` is
// what the host program is sent, while `region` serves only to explain a refusal.
ModuleFigures captureInOnePiece(const HostCall& call, hostprogram::HostCommandLine hostLine,
                                const std::optional<toolcommon::Region>& asked, const toolcommon::Region& region,
                                PhaseTimes& phases) {
    hostLine.encodedOutputDirectory = hostFolderName(call.host, call.folder);
    hostLine.region = asked;
    phases.start("host and module");
    // front() needs at least one report from the run. It is kept by value, so it does not hang on
    // the object the run returned.
    const hostprogram::HostReport report =
        runHostForCapture(call, hostprogram::toArguments(hostLine), false).reports.front();
    // Stopped before anything is printed, so that the phase holds the host program's run and not
    // the reporting.
    phases.stop();
    noteModule(report.result, report.message, true);
    printViolations(report);
    if (report.result != 0) {
        // At most one of the two joined texts is filled: failureHint answers only the region
        // message, outputFailureCause only the two about output.
        throw RunEnded(RunEnding::refused, describeModuleFailure(report, {},
                                                                 failureHint(report, call.doc, region) +
                                                                     outputFailureCause(report.message, call.folder),
                                                                 call));
    }
    ModuleFigures figures;
    figures.width = static_cast<std::uint32_t>(report.width);
    figures.height = static_cast<std::uint32_t>(report.height);
    figures.moduleNanoseconds = report.moduleNanoseconds;
    figures.documentNanoseconds = report.documentNanoseconds;
    figures.dirty = report.dirty;
    figures.contractsKept = report.contractsKept;
    figures.srgbProfileLine = report.srgbProfile.empty() ? "" : describeSrgbProfile(report);
    // The report's nanoseconds are divided by 1e9 to give seconds, as phases.seconds does:
    // 12340000 becomes 0.01234. The first time is measured here around the whole run; the two in
    // brackets are the host program's own.
    printLine("time host, module",
              millisecondsToOneDecimal(phases.seconds("host and module")) + " (the host program's document read " +
                  millisecondsToOneDecimal(static_cast<double>(report.documentNanoseconds) / 1e9) +
                  ", the module's call " +
                  millisecondsToOneDecimal(static_cast<double>(report.moduleNanoseconds) / 1e9) + ")");
    return figures;
}

} // namespace capturetool
