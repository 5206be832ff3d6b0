/*
 * Reports the files of a capture whose module run succeeded, and makes the two pictures if they
 * are wanted and not there yet. Files are read and written through the path `folder`, while the
 * printed lines name them under `shown`. finishCaptureFiles sets the order: the record and pixel
 * files, then the pictures, then the figures.
 */
#include "tools/capture-tool/CaptureFiles.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/common/WholeFile.h"

namespace capturetool {
namespace {

void makePictures(const std::filesystem::path& folder, const std::filesystem::path& shown, const ModuleRun& run,
                  PhaseTimes& phases) {
    // With run.pictures set, no phase starts here: the time printed below is then the one the
    // caller's phases already hold under "pictures".
    if (!run.pictures) {
        phases.start("pictures");
    }
    try {
        if (!run.pictures) writeCapturePictures(folder, run.width, run.height);
    } catch (const std::runtime_error& error) {
        // Turns a failure to write the pictures into the run's own ending, keeping its message;
        // exceptions not derived from std::runtime_error pass through.
        throw RunEnded(RunEnding::picturesFailed, error.what());
    }
    // Must come before the time is printed, since seconds() finds a phase only once stop() has
    // recorded it.
    phases.stop();
    printLine("source.png", (shown / "source.png").string());
    printLine("selection.png", (shown / "selection.png").string());
    printLine("time pictures", millisecondsToOneDecimal(phases.seconds("pictures")));
}

// The module's figures: the size, its time and speed, the dirty flag, the sRGB profile of a CMYK capture.
void printFigures(const document::ImageDocument& doc, const ModuleRun& run) {
    if (!detailsShown()) return;
    const double pixels = static_cast<double>(run.width) * static_cast<double>(run.height);
    const double seconds = static_cast<double>(run.moduleNanoseconds) / 1e9;
    // Held over all the lines so that they stay together. printLine cannot be used below, because
    // it takes this same lock.
    auto lock = lockOutput();
    clearProgressLine();
    std::printf("size:               %u x %u = %.0f pixels\n", run.width, run.height, pixels);
    // 4,000,000 pixels in 50,000,000 ns print as 50.000 ms and 80.0 megapixels/s; a time of zero
    // prints 0.0 instead of dividing by it.
    std::printf("module time:        %.3f ms, %.1f megapixels/s\n", seconds * 1e3,
                seconds > 0 ? pixels / seconds / 1e6 : 0.0);
    std::printf("dirty flag after:   %d\n", run.dirty);
    if (doc.imageMode == document::modeCmyk && !doc.icc.empty() && !run.srgbProfileLine.empty()) {
        std::printf("sRGB profile:       %s\n", run.srgbProfileLine.c_str());
    }
    flushOrEnd(lock);
}

} // namespace

std::string describeNoSelection(const CaptureOptions& options, const document::ImageDocument& doc) {
    const std::string why = doc.selection ? "none captured (--no-selection)"
                                          : "none captured: the image has no selection (--mask FILE gives one)";
    return why + ", so selection.mask" + (options.pictures ? " and selection.png are" : " is") +
           " all white, every pixel taken";
}

void finishCaptureFiles(const CaptureOptions& options, const DecodedInput& input, const std::filesystem::path& folder,
                        const std::filesystem::path& shown, const ModuleRun& run, bool selectionAsked,
                        PhaseTimes& phases) {
    printLine("result", "0");
    if (input.decoded.pages > 1) {
        printNotice("note", "page 1 of " + std::to_string(input.decoded.pages) + " captured");
    }
    // The file is read even when details are off, as printLine decides only after its arguments
    // are made.
    printLine("record", toolcommon::tryReadFile(folder / "native-result.json").bytes);
    printLine("source.rgba", (shown / "source.rgba").string());
    printLine("selection.mask", (shown / "selection.mask").string());
    if (!selectionAsked) printLine("selection", describeNoSelection(options, input.decoded.document));
    printLine("native-result.json", (shown / "native-result.json").string());
    if (options.pictures) {
        makePictures(folder, shown, run, phases);
    } else {
        printLine("time pictures", "none made (--no-pictures)");
    }
    printFigures(input.decoded.document, run);
}

} // namespace capturetool
