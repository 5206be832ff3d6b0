/*
 * Reports on the files the module left in the build folder and sees to the pictures. Files are
 * read and written under `folder` but printed under `shown`, the path where they will be found
 * after the run. Pictures already made are passed through; otherwise they are made here, which
 * needs the module's pixel files to be complete. The figures come last, once the pictures have
 * succeeded.
 */
#include "tools/capture-tool/FinishedFiles.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/common/WholeFile.h"

namespace capturetool {
namespace {

// The pictures: those of a capture in strips, made beside its join, or made here of the one piece's files.
CapturePictures makePictures(const std::filesystem::path& folder, const std::filesystem::path& shown,
                             const ModuleFigures& run, const std::optional<CapturePictures>& made, PhaseTimes& phases) {
    // With pictures handed in no phase starts here, so the time printed below is what the phase
    // "pictures" gathered before this call.
    if (!made) {
        phases.start("pictures");
    }
    CapturePictures pictures;
    try {
        pictures = made ? *made : writeCapturePictures(folder, run.width, run.height);
    } catch (const std::runtime_error& error) {
        // Only a runtime_error becomes the picturesFailed ending; other exceptions pass through
        // unchanged.
        throw RunEnded(RunEnding::picturesFailed, error.what());
    }
    phases.stop();
    printLine(capturefolder::sourcePictureName, (shown / capturefolder::sourcePictureName).string());
    printLine(capturefolder::maskPictureName, (shown / capturefolder::maskPictureName).string());
    printLine("time pictures", millisecondsToOneDecimal(phases.seconds("pictures")));
    return pictures;
}

// The module's figures: the size, its time and speed, the dirty flag, the sRGB profile of a CMYK capture.
void printFigures(const document::ImageDocument& doc, const ModuleFigures& run) {
    if (!detailsShown()) return;
    // Widened before multiplying: 70,000 x 70,000 is 4.9 billion, more than 32 bits hold.
    const double pixels = static_cast<double>(run.width) * static_cast<double>(run.height);
    const double seconds = static_cast<double>(run.moduleNanoseconds) / 1e9;
    // One lock spans clearing the progress line, the figures and the flush, so that the block
    // stays together.
    auto lock = lockOutput();
    clearProgressLine();
    std::printf("size:               %u x %u = %.0f pixels\n", run.width, run.height, pixels);
    // 640 x 480 in 3 ms gives 307,200 / 0.003 / 1e6 = 102.4 megapixels/s; a time of zero prints
    // 0.0 instead of dividing by it.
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
    // Asks whether the optional is set, not whether it holds bytes: writeDocument may have emptied
    // the vector of an image that did have a selection.
    const std::string why = doc.selection ? "none captured (--no-selection)"
                                          : "none captured: the image has no selection (--mask FILE gives one)";
    return why + ", so selection.mask" + (options.pictures ? " and selection.png are" : " is") +
           " all white, every pixel taken";
}

std::optional<CapturePictures> finishCaptureFiles(const CaptureOptions& options, const DecodedInput& input,
                                                  const std::filesystem::path& folder,
                                                  const std::filesystem::path& shown, const ModuleFigures& run,
                                                  const std::optional<CapturePictures>& pictures, bool selectionAsked,
                                                  PhaseTimes& phases) {
    printLine("result", "0");
    if (input.decoded.pages > 1) {
        printNotice("note", "page 1 of " + std::to_string(input.decoded.pages) + " captured");
    }
    // The record is read back from the build folder, so the line shows what is in the file.
    printLine("record", toolcommon::tryReadFile(folder / capturefolder::recordFileName).bytes);
    printLine(capturefolder::sourceFileName, (shown / capturefolder::sourceFileName).string());
    printLine(capturefolder::maskFileName, (shown / capturefolder::maskFileName).string());
    if (!selectionAsked) printLine("selection", describeNoSelection(options, input.decoded.document));
    printLine(capturefolder::recordFileName, (shown / capturefolder::recordFileName).string());
    // Stays empty with --no-pictures, even when `pictures` holds some.
    std::optional<CapturePictures> made;
    if (options.pictures) {
        made = makePictures(folder, shown, run, pictures, phases);
    } else {
        printLine("time pictures", "none made (--no-pictures)");
    }
    printFigures(input.decoded.document, run);
    return made;
}

} // namespace capturetool
