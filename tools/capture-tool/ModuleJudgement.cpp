/*
 * Applies the module's rules for region, mode and depth, and selection to the document before a
 * host program is started. The first rule broken decides the message, so a region outside a 16-bit
 * image is told as a region problem. A normal return means none was broken; otherwise the refusal
 * is noted for the report and thrown as RunEnded.
 */
#include "tools/capture-tool/ModuleJudgement.h"

#include <string>

#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunReport.h"

namespace capturetool {

void judgeBeforeTheModule(const CaptureOptions& options, const document::ImageDocument& doc,
                          const toolcommon::Region& region, const std::filesystem::path& image) {
    std::string message;
    std::string hint;
    if (region.empty() || !region.inside(toolcommon::Region::wholeOf(doc.bounds))) {
        message = "Capture region invalid or too large";
        // Emptiness is asked first, so an empty region is told as empty even when it also lies
        // outside the image.
        hint = region.empty() ? ": the region is empty (right and bottom are exclusive)"
                              : ": the region does not lie inside the " + std::to_string(doc.width()) + " x " +
                                    std::to_string(doc.height()) + " image";
    } else if ((doc.imageMode != document::modeRgb && doc.imageMode != document::modeCmyk) || doc.depth != 8) {
        message = "Native capture requires RGB or CMYK 8-bit";
    } else if (options.selection == SelectionChoice::wanted && !doc.selection) {
        message = "Selection port unavailable";
    } else {
        return;
    }
    // Noted before the throw, or the report would lack the refusal. The last argument is false as
    // the module did not run; captureInOnePiece passes true after a run.
    noteModule(-30904, message, false);
    std::string text = describeInput(image) + ": the module would refuse this: " + message + " (result -30904)" + hint +
                       ", so it was not run";
    if (const std::string advice = refusalAdvice(message, doc, image); !advice.empty()) {
        text += "\nqbv-capture: " + advice;
    }
    throw RunEnded(RunEnding::refused, text);
}

} // namespace capturetool
