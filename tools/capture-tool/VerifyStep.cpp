/*
 * Checks a built capture for consistency as a timed phase, notes the verdict for the report, then
 * prints it or throws. On failure the problems are printed before the exception leaves, since its
 * message refers to them as above.
 */
#include "tools/capture-tool/VerifyStep.h"

#include <cstdio>
#include <string>

#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/verify/CaptureFolder.h"

namespace capturetool {

void verifyFolder(const std::filesystem::path& folder, PhaseTimes& phases) {
    phases.start("verify");
    const verify::CaptureVerdict verdict = verify::verifyBuiltCapture(folder);
    phases.stop();
    // Noted before the branch, so that a verdict that ends in the throw is recorded too.
    noteVerdict(verdict.consistent, verdict.problems);
    if (!verdict.consistent) {
        printLine("verify", "not consistent");
        {
            auto lock = lockOutput();
            clearProgressLine();
            std::FILE* const stream = detailsShown() ? stdout : stderr;
            for (const auto& problem : verdict.problems) {
                std::fprintf(stream, "  %s\n", problem.c_str());
            }
            flushOrEnd(lock);
        }
        // The output lock went with the block above, so it is not held while the exception
        // travels.
        throw RunEnded(RunEnding::notConsistent, "the capture built in " + folder.string() +
                                                     " is not one consistent capture (the problems are above), so it"
                                                     " did not replace anything");
    }
    const std::string judged = verdict.byManifest ? "consistent, every file matches its checksum" : "consistent";
    // With a manifest and 3 strips this reads: consistent, every file matches its checksum: the
    // whole and each of its 3 strips.
    printLine("verify", verdict.strips > 0
                            ? judged + ": the whole and each of its " + std::to_string(verdict.strips) + " strips"
                            : judged);
    printLine("time verify", millisecondsToOneDecimal(phases.seconds("verify")));
}

} // namespace capturetool
