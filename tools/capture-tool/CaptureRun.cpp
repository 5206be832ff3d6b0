#include "tools/capture-tool/CaptureRun.h"

#include <filesystem>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "request/CaptureRequest.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/StripLayout.h"
#include "tools/capture-tool/BuildFolder.h"
#include "tools/capture-tool/CaptureInput.h"
#include "tools/capture-tool/CaptureManifest.h"
#include "tools/capture-tool/CaptureSize.h"
#include "tools/capture-tool/DocumentWriting.h"
#include "tools/capture-tool/FinishedFiles.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/HostProgramChoice.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/ModuleChoice.h"
#include "tools/capture-tool/ModuleJudgement.h"
#include "tools/capture-tool/OnePieceCapture.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunPhase.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/ScratchFolder.h"
#include "tools/capture-tool/StripRun.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/capture-tool/VerifyStep.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

// Where the capture goes: the --out folder, made with its parents when
// missing, locked for the run; or a fresh one.
OutputFolder takeOutputFolder(const CaptureOptions& options, bool underWine) {
    if (options.outputFolder.empty()) return OutputFolder::fresh(fs::current_path(), underWine);
    return OutputFolder(options.outputFolder,
                        {underWine, options.wait, [](const std::string& line) { printNotice("waiting", line); }});
}

// The output folder taken for the run, and what of it goes again with an interruption.
class RunFolder {
public:
    RunFolder(const CaptureOptions& options, bool underWine);
    OutputFolder output;

private:
    std::optional<RemovedOnInterrupt> capturesOnInterrupt_;
    std::optional<RemovedOnInterrupt> freshOnInterrupt_;
    std::list<RemovedOnInterrupt> createdOnInterrupt_;
};

RunFolder::RunFolder(const CaptureOptions& options, bool underWine) : output(takeOutputFolder(options, underWine)) {
    const fs::path& folder = output.path();
    // A fresh folder left empty goes, and ./captures with it when this run made it (the last removal made, the
    // first done).
    if (options.outputFolder.empty()) {
        if (output.madeParent()) capturesOnInterrupt_.emplace(folder.parent_path(), RemovedOnInterrupt::Kind::ifEmpty);
        freshOnInterrupt_.emplace(folder, RemovedOnInterrupt::Kind::ifEmpty);
    }
    // What this run made for --out goes again with an interruption when it is empty, the innermost first.
    for (const fs::path& made : output.created()) {
        createdOnInterrupt_.emplace_back(made, RemovedOnInterrupt::Kind::ifEmpty);
    }
    if (!output.created().empty()) printNotice("created", folder.string());
    noteFolder(folder, !output.created().empty());
    noteInput(options.image, options.mask);
    setOutputFolderState(folder, output.hasEarlierCapture());
    setLeftOnInterrupt(describeLeft(Left::asItWas));
    if (!output.restored().empty()) printNotice("restored", output.restored());
    if (!output.swept().empty()) printNotice("swept", output.swept());
}

ModuleChoice moduleFor(const CaptureOptions& options, const HostProgram& host) {
    try {
        return chooseModule(host, options.modulePath);
    } catch (const ModuleChoiceError& error) {
        throw ToolFailure(error.what());
    }
}

// The region captured and how: more pixels than one capture holds, in a
// region the module would take otherwise, go in strips.
struct CapturePlan {
    toolcommon::Region region;
    bool inStrips = false;
    std::size_t strips = 0; // 0 in one piece
};

// What the module would refuse is refused here, before anything is made for the run.
CapturePlan planCapture(const CaptureOptions& options, const document::ImageDocument& doc, const fs::path& image) {
    const toolcommon::Region bounds = toolcommon::Region::wholeOf(doc.bounds);
    CapturePlan plan;
    plan.region = options.region.value_or(bounds);
    judgeBeforeTheModule(options, doc, plan.region, image);
    noteRegion(plan.region);
    plan.inStrips = plan.region.inside(bounds) && plan.region.pixelCount() > kMaxCapturePixels;
    plan.strips = plan.inStrips ? capturefolder::stripCount(plan.region.width(), plan.region.height()) : 0;
    noteStrips(plan.strips);
    progressStripsPlanned(plan.strips);
    if (plan.inStrips) checkStripsPossible(plan.region);
    return plan;
}

// The document file in the scratch folder, and the host's command line that names it and the module.
hostprogram::HostCommandLine documentInScratch(const CaptureOptions& options, const HostProgram& host,
                                               DecodedInput& input, const ScratchFolder& scratch,
                                               const ModuleChoice& module) {
    try {
        hostprogram::HostCommandLine hostLine =
            writeDocument(options, host, input.decoded, scratch.path() / "document.qbvdoc");
        hostLine.modulePath = module.hostModule;
        return hostLine;
    } catch (const document::DocumentFileError& error) {
        throw RunEnded(RunEnding::toolFailed, error.what());
    }
}

// What the module's run gave: its figures, and for a capture in strips the
// pictures made beside its join and the digests the join took as it wrote.
struct ModuleRun {
    ModuleFigures figures;
    std::optional<CapturePictures> pictures;
    FileDigests digests;
};

// The module's run, in one piece or in strips, and what it wrote, checked made new before anything of it is read.
ModuleRun runModule(const HostCall& call, const hostprogram::HostCommandLine& hostLine, const CaptureOptions& options,
                    const CapturePlan& plan, BuildFolder& build, PhaseTimes& phases) {
    std::optional<StripRun> strips;
    const ModuleFigures figures = [&] {
        if (!plan.inStrips) {
            return captureInOnePiece(call, hostLine, options.region, plan.region, phases);
        }
        strips.emplace(plan.region, build.path(), call.output);
        return strips->capture(call, hostLine, options.pictures, phases);
    }();
    try {
        build.checkMadeNew(strips ? strips->moduleFiles() : capturefolder::moduleFilePaths());
    } catch (const BuildFolderError& error) {
        throw RunEnded(RunEnding::notConsistent, error.what());
    }
    if (!strips) return {figures, std::nullopt, {}};
    return {figures, strips->pictures(), strips->digests()};
}

// Last of all, after the record and the pictures: the manifest of every file
// of this capture, by which the verify step checks the folder's content
// (what the join and the pictures checksummed as they wrote it, `digests`,
// is not read again); then the verdict, and only then the swap into place.
void verifyAndSwap(const CaptureOptions& options, const DecodedInput& input, const CapturePlan& plan,
                   const ModuleFigures& run, FileDigests digests, BuildFolder& build, OutputFolder& output,
                   PhaseTimes& phases) {
    setInterruptedPhase("the manifest");
    try {
        writeCaptureManifest({build.path(), input.image.string(), input.mask.string(), plan.region, plan.inStrips,
                              options.pictures, std::move(digests)});
    } catch (const std::runtime_error& error) {
        throw RunEnded(RunEnding::manifestFailed, error.what());
    }
    verifyFolder(build.path(), phases);
    if (!run.contractsKept) {
        throw RunEnded(RunEnding::contractBroken,
                       "the module broke the host contract above, so its files did not replace anything");
    }
    phases.start("swap");
    try {
        output.checkStillInPlace();
    } catch (const OutputFolderError& error) {
        throw RunEnded(RunEnding::outputReplaced, error.what());
    }
    try {
        build.replaceEarlierCapture();
    } catch (const BuildFolderError& error) {
        // Its words say where the earlier capture stays: no line may call the folder as it was.
        if (build.earlierCaptureAside()) setOutputFolderState(output.path(), false);
        throw RunEnded(RunEnding::swapFailed, error.what());
    }
    phases.stop();
}

} // namespace

CapturedFacts captureImage(const CaptureOptions& options, PhaseTimes& phases) {
    const bool underWine = !options.native; // the module under Wine, unless --native links it into the host program
    RunFolder taken(options, underWine);
    OutputFolder& output = taken.output;
    const fs::path folder = output.path();

    DecodedInput input = decodeInput(options, phases);
    document::ImageDocument& doc = input.decoded.document;
    noteInput(input.image, input.mask);
    noteSize(doc.width(), doc.height());
    output.checkInput(input.image, "image");
    output.checkInput(input.mask, "mask");
    const HostProgram host = hostProgramFor(options, underWine);
    const ModuleChoice module = moduleFor(options, host);
    const CapturePlan plan = planCapture(options, doc, input.image);
    // OUT's room for the capture: before the document file is written, so
    // that a folder without it is refused at once, and again afterwards,
    // when the document file may have taken room of the same file system.
    const auto checkRoomForCapture = [&] {
        output.checkRoom(captureBytes(plan.region.pixelCount(), plan.inStrips), captureFiles(plan.strips));
    };
    checkRoomForCapture();

    phases.start("document");
    const ScratchFolder scratch(scratchCandidates(underWine), documentFileBytes(doc), scratchParents());
    const RemovedOnInterrupt scratchOnInterrupt(scratch.path());
    const hostprogram::HostCommandLine hostLine = documentInScratch(options, host, input, scratch, module);
    phases.stop();
    const bool selectionAsked = hostLine.selection == hostprogram::SelectionKey::yes;
    noteSelection(selectionAsked);
    printLine("folder", folder.string());
    printLine("module", module.line);
    printLine("time document", millisecondsToOneDecimal(phases.seconds("document")) +
                                   (scratch.note().empty() ? "" : " (" + scratch.note() + ")"));
    if (!scratch.swept().empty()) printNotice("swept", scratch.swept());

    checkRoomForCapture();

    // The capture is built in a folder of this run's own, and replaces the earlier one only once it verified.
    BuildFolder build(output.descriptor(), folder);
    const HostCall call{
        host, scratch.path(), build.path(), folder, doc, input.image, [&build] { build.keepHostLog(); }};
    ModuleRun moduleRun = runModule(call, hostLine, options, plan, build, phases);
    const ModuleFigures& run = moduleRun.figures;
    const std::optional<CapturePictures> pictures =
        finishCaptureFiles(options, input, build.path(), folder, run, moduleRun.pictures, selectionAsked, phases);
    if (pictures) {
        moduleRun.digests[capturefolder::sourcePictureName] = pictures->sourceDigest;
        moduleRun.digests[capturefolder::maskPictureName] = pictures->selectionDigest;
    }
    verifyAndSwap(options, input, plan, run, std::move(moduleRun.digests), build, output, phases);
    return {.image = input.image,
            .mask = input.mask,
            .region = options.region,
            .width = run.width,
            .height = run.height,
            .mode = describeMode(doc),
            .strips = plan.strips,
            .selection = selectionAsked,
            .folder = folder};
}

} // namespace capturetool
