/*
 * Runs the host program for one capture through retryUntilReported, and turns a HostProgramFailure
 * into a RunEnded that carries the run's ending and the finished message. Around that run sit the
 * pieces its callers share: the two stream files in the scratch folder, paths in the form the host
 * program sees, and texts made from its reports.
 */
#include "tools/capture-tool/HostCall.h"

#include <cstdio>

#include "simhost/PercentEncoding.h"
#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/HostEndingText.h"
#include "tools/capture-tool/HostRetry.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/WindowsNames.h"

namespace capturetool {

HostOutcome runHostForCapture(const HostCall& call, const std::vector<std::string>& arguments, bool inStrips) {
    try {
        HostOutcome run = retryUntilReported(call, arguments);
        // Empty when the first attempt reported, so an ordinary run prints no notice.
        if (const std::string retried = describeRetries(run, call.host.underWine); !retried.empty()) {
            printNotice("retried", retried);
        }
        return run;
    } catch (const HostProgramFailure& failure) {
        RunEnding ending = RunEnding::hostCrashed;
        switch (failure.ending()) {
        case HostEnding::notStarted: ending = RunEnding::hostNotStarted; break;
        case HostEnding::stoppedBeforeCall: ending = RunEnding::hostStoppedBeforeCall; break;
        // The only endings for which inStrips matters: hostEndedInStrips for a run in strips,
        // hostCrashed for a capture in one piece.
        case HostEnding::crashed:
        case HostEnding::reported: ending = inStrips ? RunEnding::hostEndedInStrips : RunEnding::hostCrashed; break;
        }
        // Comes before the throw because failureDetails names the log in the output folder
        // although it writes it in the build folder. An empty keepLog is skipped, since calling an
        // empty std::function throws.
        if (call.keepLog) call.keepLog();
        throw RunEnded(ending, failure.what());
    }
}

std::string describeModuleFailure(const hostprogram::HostReport& report, const std::string& where,
                                  const std::string& hint, const HostCall& call) {
    // `where` and `hint` must bring their own spacing and punctuation. With both empty, no message
    // and result 5, this reads "photo.png: the module failed: (no message) (result 5)".
    std::string text = describeInput(call.image) + ": " + where +
                       "the module failed: " + (report.message.empty() ? "(no message)" : report.message) +
                       " (result " + std::to_string(report.result) + ")" + hint;
    if (const std::string advice = refusalAdvice(report.message, call.doc, call.image); !advice.empty()) {
        text += "\nqbv-capture: " + advice;
    }
    return text;
}

std::string describeInput(const std::filesystem::path& image) {
    return image == "-" ? "standard input" : image.string();
}

void printViolations(const hostprogram::HostReport& report) {
    // Held until the function returns, so that the lines of one report stay together among output
    // printed under the same lock.
    const auto lock = lockOutput();
    for (const auto& violation : report.violations) {
        std::fprintf(stderr, "qbv-capture: host contract broken: %s\n", violation.c_str());
    }
    std::fflush(stderr);
}

std::string describeSrgbProfile(const hostprogram::HostReport& report) {
    if (report.srgbProfileOrigin == "wine") {
        return report.srgbProfile + " (Wine's own, as the module under Wine uses)";
    }
    if (report.srgbProfileOrigin == "debian") {
        return report.srgbProfile +
               " (Debian's: Wine's sRGB profile was not found, so these colours can differ by 1 from the"
               " module's under Wine)";
    }
    return report.srgbProfile;
}

std::filesystem::path reportStreamFile(const HostCall& call) {
    return call.scratch / "host-report.txt";
}

std::filesystem::path errorStreamFile(const HostCall& call) {
    return call.scratch / "host-errors.txt";
}

std::string hostPath(const HostProgram& host, const std::filesystem::path& path) {
    return host.underWine ? wineView(path) : path.string();
}

std::string hostFolderName(const HostProgram& host, const std::filesystem::path& folder) {
    // Encoding comes last, so that what the host program decodes is already the path as it sees
    // it.
    return simhost::percentEncode(hostPath(host, folder));
}

} // namespace capturetool
