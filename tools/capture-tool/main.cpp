// qbv-capture: one capture of an image file through the simulated host and
// the real module, as the host would run it, with pictures of the result and
// the verify command's verdict. See captureOptionTable for the options.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "request/CaptureRequest.h"
#include "tools/capture-tool/BuildFolder.h"
#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CaptureManifest.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/ModuleChoice.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/RunReport.h"
#include "tools/capture-tool/ScratchFolder.h"
#include "tools/capture-tool/StripRun.h"
#include "tools/capture-tool/TerminalProgress.h"
#include "tools/capture-tool/WindowsHostFiles.h"
#include "tools/common/Region.h"
#include "tools/common/WholeFile.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/DocumentFileMapping.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/Orientation.h"
#include "tools/verify/CaptureFolder.h"
#include "tools/verify/StripLayout.h"
#include "tools/version/ProgramVersion.h"

namespace fs = std::filesystem;

namespace {

using capturetool::HostProgramCall;
using capturetool::millisecondsToOneDecimal;
using capturetool::ModuleRun;
using capturetool::PhaseTimes;
using capturetool::printLine;
using capturetool::RunEnded;
using capturetool::RunEnding;

// A failure before anything runs, of what the run was given (the output
// folder, the host program): exit 1, nothing written.
struct ToolFailure : RunEnded {
    explicit ToolFailure(const std::string& message) : RunEnded(RunEnding::cannotCapture, message) {}
};

fs::path programFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolFailure("cannot find this program's own folder");
    }
    return self.parent_path();
}

std::string describeDocument(const document::ImageDocument& doc) {
    std::string mode = doc.imageMode == document::modeRgb         ? "RGB"
                       : doc.imageMode == document::modeCmyk      ? "CMYK"
                       : doc.imageMode == document::modeGrayscale ? "grayscale"
                                                                  : "mode " + std::to_string(doc.imageMode);
    std::string text = std::to_string(doc.width()) + " x " + std::to_string(doc.height()) + ", " + mode + " " +
                       std::to_string(doc.depth) + "-bit";
    if (doc.transparency) text += ", transparency";
    if (doc.selection) text += ", selection";
    if (!doc.icc.empty()) text += ", ICC profile of " + std::to_string(doc.icc.size()) + " bytes";
    return text;
}

std::string readText(const fs::path& path) {
    return toolcommon::tryReadFile(path).bytes;
}

// What the module under Wine sees of a path of this machine.
std::string windowsView(const fs::path& path) {
    return "Z:" + path.string();
}

// What the module's failure message leaves out, when there is something.
std::string failureHint(const hostprogram::HostReport& report, const document::ImageDocument& doc,
                        const toolcommon::Region& region) {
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

// The image and its mask as a document, as the host would open the image.
struct DecodedInput {
    imaging::DecodedImage decoded;
    fs::path image;
    fs::path mask; // empty without one
};

DecodedInput decodeInput(const capturetool::CaptureOptions& options, PhaseTimes& phases) {
    phases.start("decode");
    fs::path image = options.image;
    fs::path mask = options.mask;
    if (options.sample != capturetool::Sample::none) {
        const fs::path samples = programFolder() / "samples";
        image = samples / (options.sample == capturetool::Sample::rgb ? "sample-rgb.png" : "sample-cmyk.tif");
        if (options.sample == capturetool::Sample::rgb) {
            mask = samples / "sample-rgb-mask.png";
        }
    }
    // Interleaved, as the decoder made them: writeDocument splits them straight into the document file.
    DecodedInput input{imaging::decodeImage(image, imaging::Delivery::interleaved), image, mask};
    document::ImageDocument& doc = input.decoded.document;
    if (!mask.empty()) {
        imaging::attachSelectionMask(doc, mask);
    }
    phases.stop();
    printLine("image", image.string() + " (" + describeDocument(doc) + ")");
    if (imaging::orientationApplies(input.decoded.orientation)) {
        printLine("orientation", std::to_string(unsigned{input.decoded.orientation}) +
                                     " applied, as a viewer shows the image: " +
                                     imaging::describeOrientation(input.decoded.orientation));
    }
    printLine("time decode", millisecondsToOneDecimal(phases.seconds("decode")));
    return input;
}

// The host program and how to run it: its command, and the program itself.
struct HostProgram {
    std::vector<std::string> command;
    std::string program;
};

HostProgram hostProgramFor(const capturetool::CaptureOptions& options) {
    HostProgram host;
    if (options.native) {
        host.program = options.hostProgram.empty() ? (programFolder() / "qbv-host").string() : options.hostProgram;
        host.command.push_back(host.program);
        // What exec would refuse, found before anything is made for the run.
        struct stat status {};
        const bool found = ::stat(host.program.c_str(), &status) == 0;
        const int error = !found                    ? errno
                          : S_ISDIR(status.st_mode) ? EISDIR
                          : !S_ISREG(status.st_mode)
                              ? EACCES
                              : (::faccessat(AT_FDCWD, host.program.c_str(), X_OK, AT_EACCESS) != 0 ? errno : 0);
        if (error != 0) {
            throw RunEnded(RunEnding::hostNotRunnable,
                           "the host program " + host.program + " cannot be run: " + std::strerror(error) +
                               (options.hostProgram.empty() ? ": rebuild the release preset"
                                                            : ": give an executable file with --host-program"));
        }
    } else {
        const capturetool::WindowsHostFiles windows = capturetool::windowsHostFiles(programFolder());
        host.program = options.hostProgram.empty() ? windows.hostProgram : options.hostProgram;
        std::error_code error;
        if (!fs::is_regular_file(host.program, error)) {
            throw ToolFailure("the Windows host program " + host.program +
                              " is missing: build the windows preset (scripts/capture does), or use --native");
        }
        host.command.push_back(windows.wineRun);
        host.command.push_back(host.program);
    }
    return host;
}

// The document file for the host program, and the host's command line that
// names it. The decoder's interleaved samples are split straight into the
// file, mapped, which the host program maps in turn and reads in place; an
// image that came in planes (its orientation applied) is written plane by
// plane, each let go as soon as the file holds it. The samples and the
// planes go, the document's shape stays: it still tells the advice under a
// refusal.
hostprogram::HostCommandLine writeDocument(const capturetool::CaptureOptions& options, imaging::DecodedImage& decoded,
                                           const fs::path& documentFile) {
    document::ImageDocument& doc = decoded.document;
    if (decoded.samples) {
        document::DocumentFileMapping file(documentFile, doc);
        std::vector<std::uint8_t*> planes;
        for (std::size_t i = 0; i < doc.channelTypes.size(); ++i) planes.push_back(file.colourPlane(i));
        if (doc.transparency) planes.push_back(file.transparency());
        imaging::splitIntoPlanesReleasing(
            std::move(*decoded.samples), planes,
            [&](std::uint32_t first, std::uint32_t end) { file.reserveRows(first, end); });
        decoded.samples.reset();
        if (doc.selection) {
            std::copy(doc.selection->begin(), doc.selection->end(), file.selection());
            std::vector<std::uint8_t>().swap(*doc.selection);
        }
        file.finish();
    } else {
        document::writeDocumentFileReleasing(documentFile, doc);
    }
    hostprogram::HostCommandLine hostLine;
    hostLine.documentPath = options.native ? documentFile.string() : windowsView(documentFile);
    hostLine.dirty = options.dirty;
    const bool wanted = options.selection == capturetool::SelectionChoice::wanted ||
                        (options.selection == capturetool::SelectionChoice::automatic && doc.selection.has_value());
    hostLine.selection = wanted ? hostprogram::SelectionKey::yes : hostprogram::SelectionKey::no;
    return hostLine;
}

// Captures `region` of the document in one call of the module, and gives the
// run's figures; the host program is given the --region `asked` (none: it
// takes the whole document itself). Throws RunEnded when the module refused.
ModuleRun captureInOnePiece(const HostProgramCall& call, hostprogram::HostCommandLine hostLine,
                            const std::optional<toolcommon::Region>& asked, const toolcommon::Region& region,
                            PhaseTimes& phases) {
    hostLine.encodedOutputDirectory = capturetool::hostFolderName(call, call.folder);
    hostLine.region = asked;
    phases.start("host and module");
    const hostprogram::HostReport report =
        capturetool::runHost(call, hostprogram::toArguments(hostLine), false).reports.front();
    phases.stop();
    capturetool::noteModule(report.result, report.message, true);
    capturetool::printViolations(report);
    if (report.result != 0) {
        throw RunEnded(RunEnding::refused, capturetool::describeModuleFailure(
                                               report, {},
                                               failureHint(report, call.doc, region) +
                                                   capturetool::outputFailureCause(report.message, call.folder),
                                               call));
    }
    ModuleRun figures;
    figures.width = static_cast<std::uint32_t>(report.width);
    figures.height = static_cast<std::uint32_t>(report.height);
    figures.moduleNanoseconds = report.moduleNanoseconds;
    figures.documentNanoseconds = report.documentNanoseconds;
    figures.dirty = report.dirty;
    figures.contractsKept = report.contractsKept;
    figures.srgbProfileLine = report.srgbProfile.empty() ? "" : capturetool::describeSrgbProfile(report);
    printLine("time host, module",
              millisecondsToOneDecimal(phases.seconds("host and module")) + " (the host program's document read " +
                  millisecondsToOneDecimal(static_cast<double>(report.documentNanoseconds) / 1e9) +
                  ", the module's call " +
                  millisecondsToOneDecimal(static_cast<double>(report.moduleNanoseconds) / 1e9) + ")");
    return figures;
}

// The line for a capture that took no selection: what its selection files then hold.
std::string describeNoSelection(const capturetool::CaptureOptions& options, const document::ImageDocument& doc) {
    const std::string why = doc.selection ? "none captured (--no-selection)"
                                          : "none captured: the image has no selection (--mask FILE gives one)";
    return why + ", so selection.mask" + (options.pictures ? " and selection.png are" : " is") +
           " all white, every pixel taken";
}

// The capture's files, its pictures (made here for a capture in one piece)
// and its figures: the files in `folder`, named as they are once in `shown`.
void printSummary(const capturetool::CaptureOptions& options, const DecodedInput& input, const fs::path& folder,
                  const fs::path& shown, ModuleRun& run, bool selectionAsked, PhaseTimes& phases) {
    printLine("result", "0");
    if (input.decoded.pages > 1) {
        printLine("note", "page 1 of " + std::to_string(input.decoded.pages) + " captured");
    }
    printLine("record", readText(folder / "native-result.json"));
    printLine("source.rgba", (shown / "source.rgba").string());
    printLine("selection.mask", (shown / "selection.mask").string());
    if (!selectionAsked) printLine("selection", describeNoSelection(options, input.decoded.document));
    printLine("native-result.json", (shown / "native-result.json").string());
    if (options.pictures) {
        if (!run.pictures) {
            phases.start("pictures");
        }
        try {
            if (!run.pictures) run.pictures = capturetool::writeCapturePictures(folder, run.width, run.height);
        } catch (const std::runtime_error& error) {
            throw RunEnded(RunEnding::picturesFailed, error.what());
        }
        phases.stop();
        printLine("source.png", (shown / "source.png").string());
        printLine("selection.png", (shown / "selection.png").string());
        printLine("time pictures", millisecondsToOneDecimal(phases.seconds("pictures")));
    } else {
        printLine("time pictures", "none made (--no-pictures)");
    }
    const double pixels = static_cast<double>(run.width) * static_cast<double>(run.height);
    const double seconds = static_cast<double>(run.moduleNanoseconds) / 1e9;
    const document::ImageDocument& doc = input.decoded.document;
    if (!capturetool::linesShown()) return;
    auto lock = capturetool::lockOutput();
    capturetool::clearProgressLine();
    std::printf("size:               %u x %u = %.0f pixels\n", run.width, run.height, pixels);
    std::printf("module time:        %.3f ms, %.1f megapixels/s\n", seconds * 1e3,
                seconds > 0 ? pixels / seconds / 1e6 : 0.0);
    std::printf("dirty flag after:   %d\n", run.dirty);
    if (doc.imageMode == document::modeCmyk && !doc.icc.empty() && !run.srgbProfileLine.empty()) {
        std::printf("sRGB profile:       %s\n", run.srgbProfileLine.c_str());
    }
    capturetool::flushOrEnd(lock);
}

// The verify command's verdict on the capture built in `folder`. Throws
// RunEnded when it is not consistent.
void verifyFolder(const fs::path& folder, PhaseTimes& phases) {
    phases.start("verify");
    const verify::CaptureVerdict verdict = verify::verifyBuiltCapture(folder);
    phases.stop();
    capturetool::noteVerdict(verdict.consistent, verdict.problems);
    if (!verdict.consistent) {
        printLine("verify", "not consistent");
        {
            // Without the report's lines, the problems go with the error they explain.
            auto lock = capturetool::lockOutput();
            capturetool::clearProgressLine();
            std::FILE* const stream = capturetool::linesShown() ? stdout : stderr;
            for (const auto& problem : verdict.problems) {
                std::fprintf(stream, "  %s\n", problem.c_str());
            }
            capturetool::flushOrEnd(lock);
        }
        throw RunEnded(RunEnding::notConsistent, "the capture built in " + folder.string() +
                                                     " is not one consistent capture (the problems are above), so it"
                                                     " did not replace anything");
    }
    const std::string judged = verdict.byManifest ? "consistent, every file matches its checksum" : "consistent";
    printLine("verify", verdict.strips > 0
                            ? judged + ": the whole and each of its " + std::to_string(verdict.strips) + " strips"
                            : judged);
    printLine("time verify", millisecondsToOneDecimal(phases.seconds("verify")));
}

// What the module would refuse, judged before it runs, in its own words:
// an empty region or one outside the image, a mode or depth it does not
// take, a selection asked for that the document lacks. The module's own
// rules (and their order) are the ones the tool keeps.
void judgeBeforeTheModule(const capturetool::CaptureOptions& options, const document::ImageDocument& doc,
                          const toolcommon::Region& region, const fs::path& image) {
    std::string message;
    std::string hint;
    if (region.empty() || !region.inside(toolcommon::Region::wholeOf(doc.bounds))) {
        message = "Capture region invalid or too large";
        hint = region.empty() ? ": the region is empty (right and bottom are exclusive)"
                              : ": the region does not lie inside the " + std::to_string(doc.width()) + " x " +
                                    std::to_string(doc.height()) + " image";
    } else if ((doc.imageMode != document::modeRgb && doc.imageMode != document::modeCmyk) || doc.depth != 8) {
        message = "Native capture requires RGB or CMYK 8-bit";
    } else if (options.selection == capturetool::SelectionChoice::wanted && !doc.selection) {
        message = "Selection port unavailable";
    } else {
        return;
    }
    capturetool::noteModule(-30904, message, false);
    std::string text = capturetool::describeInput(image) + ": the module would refuse this: " + message +
                       " (result -30904)" + hint + ", so it was not run";
    if (const std::string advice = capturetool::refusalAdvice(message, doc, image); !advice.empty()) {
        text += "\nqbv-capture: " + advice;
    }
    throw RunEnded(RunEnding::refused, text);
}

// A capture, in order: the output folder, the decode and what can be judged
// of it, the host program, the document file, the build folder, the run in
// one piece or in strips, the summary, the manifest, the verdict and the
// swap into place. Throws RunEnded where it stops.
void captureImage(const capturetool::CaptureOptions& options, PhaseTimes& phases) {
    // Where the capture goes: the --out folder, made with its parents when
    // missing, locked for the run; or a fresh one.
    capturetool::OutputFolder output =
        options.outputFolder.empty()
            ? capturetool::OutputFolder::fresh(fs::current_path(), !options.native)
            : capturetool::OutputFolder(
                  options.outputFolder,
                  {!options.native, options.wait, [](const std::string& line) { printLine("waiting", line); }});
    const fs::path folder = output.path();
    // A fresh folder left empty goes, and ./captures with it when this run made it (the last removal made, the
    // first done).
    std::optional<capturetool::RemovedOnInterrupt> capturesOnInterrupt;
    std::optional<capturetool::RemovedOnInterrupt> freshOnInterrupt;
    if (options.outputFolder.empty()) {
        if (output.madeParent()) {
            capturesOnInterrupt.emplace(folder.parent_path(), capturetool::RemovedOnInterrupt::Kind::ifEmpty);
        }
        freshOnInterrupt.emplace(folder, capturetool::RemovedOnInterrupt::Kind::ifEmpty);
    }
    // What this run made for --out goes again with an interruption when it is empty, the innermost first.
    std::list<capturetool::RemovedOnInterrupt> createdOnInterrupt;
    for (const fs::path& made : output.created()) {
        createdOnInterrupt.emplace_back(made, capturetool::RemovedOnInterrupt::Kind::ifEmpty);
    }
    if (!output.created().empty()) printLine("created", folder.string());
    capturetool::noteFolder(folder, !output.created().empty());
    capturetool::noteInput(options.image, options.mask);
    capturetool::setOutputFolderState(folder, output.hasEarlierCapture());
    capturetool::setLeftOnInterrupt(capturetool::describeLeft(capturetool::Left::asItWas));
    if (!output.restored().empty()) printLine("restored", output.restored());
    if (!output.swept().empty()) printLine("swept", output.swept());

    DecodedInput input = decodeInput(options, phases);
    document::ImageDocument& doc = input.decoded.document;
    capturetool::noteInput(input.image, input.mask);
    capturetool::noteSize(doc.width(), doc.height());
    output.checkInput(input.image, "image");
    output.checkInput(input.mask, "mask");
    const HostProgram host = hostProgramFor(options);
    const capturetool::ModuleChoice module = [&] {
        try {
            return capturetool::chooseModule(options, host.program);
        } catch (const capturetool::ModuleChoiceError& error) {
            throw ToolFailure(error.what());
        }
    }();

    // More pixels than one capture holds, in a region the module would take
    // otherwise: in strips. What the module would refuse is refused here,
    // before anything is made for the run.
    const toolcommon::Region bounds = toolcommon::Region::wholeOf(doc.bounds);
    const toolcommon::Region region = options.region.value_or(bounds);
    judgeBeforeTheModule(options, doc, region, input.image);
    capturetool::noteRegion(region);
    const bool inStrips = region.inside(bounds) && region.pixelCount() > kMaxCapturePixels;
    capturetool::noteStrips(inStrips ? verify::stripCount(region.width(), region.height()) : 0);
    if (inStrips) capturetool::checkStripsPossible(region);
    // OUT's room for the capture: before the document file is written, so
    // that a folder without it is refused at once, and again afterwards,
    // when the document file may have taken room of the same file system.
    const auto checkRoomForCapture = [&] {
        output.checkRoom(capturetool::captureBytes(region.pixelCount(), inStrips),
                         capturetool::captureFiles(inStrips ? verify::stripCount(region.width(), region.height()) : 0));
    };
    checkRoomForCapture();

    phases.start("document");
    const capturetool::ScratchFolder scratch(capturetool::scratchCandidates(!options.native),
                                             capturetool::documentFileBytes(doc), capturetool::scratchParents());
    const capturetool::RemovedOnInterrupt scratchOnInterrupt(scratch.path());
    const fs::path documentFile = scratch.path() / "document.qbvdoc";
    hostprogram::HostCommandLine hostLine;
    try {
        hostLine = writeDocument(options, input.decoded, documentFile);
        hostLine.modulePath = module.hostModule;
    } catch (const document::DocumentFileError& error) {
        throw RunEnded(RunEnding::toolFailed, error.what());
    }
    phases.stop();
    const bool selectionAsked = hostLine.selection == hostprogram::SelectionKey::yes;
    capturetool::noteSelection(selectionAsked);
    printLine("folder", folder.string());
    printLine("module", module.line);
    printLine("time document", millisecondsToOneDecimal(phases.seconds("document")) +
                                   (scratch.note().empty() ? "" : " (" + scratch.note() + ")"));
    if (!scratch.swept().empty()) printLine("swept", scratch.swept());

    checkRoomForCapture();

    // The capture is built in a folder of this run's own, and replaces the earlier one only once it verified.
    capturetool::BuildFolder build(output.descriptor(), folder);
    const HostProgramCall call{
        host.command, host.program, options.native, scratch.path(), build.path(), folder, doc, input.image, [&build] {
            build.keepHostLog();
        }};
    std::optional<capturetool::StripRun> strips;
    ModuleRun run = [&] {
        if (!inStrips) {
            return captureInOnePiece(call, hostLine, options.region, region, phases);
        }
        strips.emplace(region, build.path(), folder);
        return strips->capture(call, hostLine, options.pictures, phases);
    }();
    // What the module wrote, made new, before anything of it is read.
    try {
        build.checkMadeNew(strips ? strips->moduleFiles()
                                  : std::vector<std::string>{"source.rgba", "selection.mask", "native-result.json"});
    } catch (const capturetool::BuildFolderError& error) {
        throw RunEnded(RunEnding::notConsistent, error.what());
    }
    printSummary(options, input, build.path(), folder, run, selectionAsked, phases);

    // Last of all, after the record and the pictures: the manifest of every
    // file of this capture, by which the verify step checks the folder's content.
    capturetool::setInterruptedPhase("the manifest");
    try {
        // What the join and the pictures checksummed as they wrote it is not read again.
        std::map<std::string, verify::FileDigest> digests;
        if (strips) digests = strips->digests();
        if (run.pictures)
            digests.insert(
                {{"source.png", run.pictures->sourceDigest}, {"selection.png", run.pictures->selectionDigest}});
        capturetool::writeCaptureManifest({build.path(), input.image.string(), input.mask.string(), region, inStrips,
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
    } catch (const capturetool::OutputFolderError& error) {
        throw RunEnded(RunEnding::outputReplaced, error.what());
    }
    try {
        build.replaceEarlierCapture();
    } catch (const capturetool::BuildFolderError& error) {
        // Its words say where the earlier capture stays: no line may call the folder as it was.
        if (build.earlierCaptureAside()) capturetool::setOutputFolderState(folder, false);
        throw RunEnded(RunEnding::swapFailed, error.what());
    }
    phases.stop();
}

// What the process was started without, set right before anything is
// opened: a standard stream that is closed is held by /dev/null, so that no
// file the run opens takes its number (and gets the lines meant for it); a
// relative TMPDIR is made absolute, as the host program under Wine and the
// document's path need it. Returns whether standard input was closed.
bool settleStartingState() {
    bool inputClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) inputClosed = true;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) ::close(held); // the lower slots are taken: this one stays closed
    }
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0' && *tmpdir != '/') {
        std::error_code error;
        const fs::path absolute = fs::absolute(tmpdir, error);
        if (!error) ::setenv("TMPDIR", absolute.c_str(), 1);
    }
    return inputClosed;
}

// The end of a run that did not capture: its lines on the error stream, and with --json its object.
PhaseTimes::Clock::time_point runStarted;

int endAsFailed(const RunEnded& ended) {
    capturetool::notePhase("total", std::chrono::duration<double>(PhaseTimes::Clock::now() - runStarted).count());
    const int exitCode = capturetool::reportRunEnded(ended);
    capturetool::printRunReport(ended.ending(), exitCode, capturetool::withShownPaths(ended.what()));
    return exitCode;
}

// Whether the command line asks for --json, read before the options are
// taken: a bad command line gets its object too.
bool asksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--json") == 0) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using capturetool::endingEntry;
    const bool inputClosed = settleStartingState();
    if (programversion::printVersionIfAsked(argc, argv, "qbv-capture")) {
        return endingEntry(RunEnding::versionShown).exitCode;
    }
    const auto started = PhaseTimes::Clock::now();
    runStarted = started;
    capturetool::CaptureOptions options;
    try {
        options = capturetool::parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const capturetool::OptionError& error) {
        std::fprintf(stderr, "qbv-capture: %s (--help for the options)\n", error.what());
        if (asksForJson(argc, argv)) capturetool::setReportMode(capturetool::ReportMode::json);
        capturetool::printRunReport(RunEnding::badCommandLine, endingEntry(RunEnding::badCommandLine).exitCode,
                                    error.what());
        return endingEntry(RunEnding::badCommandLine).exitCode;
    }
    if (options.help) {
        std::fputs((capturetool::captureUsage() + capturetool::describeExitCodes()).c_str(), stdout);
        return endingEntry(RunEnding::helpShown).exitCode;
    }
    capturetool::setReportMode(options.json    ? capturetool::ReportMode::json
                               : options.quiet ? capturetool::ReportMode::quiet
                                               : capturetool::ReportMode::lines);
    capturetool::setInterruptionReport([](int exitCode, const std::string& cause) {
        capturetool::printRunReport(RunEnding::interrupted, exitCode, cause);
    });
    if (inputClosed && (options.image == "-" || options.mask == "-")) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture,
                                    "cannot read standard input: it is closed; pipe or redirect an image into it "
                                    "(qbv-capture - < photo.png)"));
    }
    // Every way out below ends through the catalogue of endings (RunEnding.h).
    try {
        const capturetool::InterruptionWatch interruptions;
        // Cleared as this block is left, before any line of how the run ended.
        const capturetool::TerminalProgress progress;
        PhaseTimes phases;
        captureImage(options, phases);
        const double total = std::chrono::duration<double>(PhaseTimes::Clock::now() - started).count();
        printLine("time in all", millisecondsToOneDecimal(total));
        capturetool::notePhase("total", total);
        capturetool::printRunReport(RunEnding::captured, endingEntry(RunEnding::captured).exitCode, "");
        return endingEntry(RunEnding::captured).exitCode;
    } catch (const RunEnded& ended) {
        return endAsFailed(ended);
    } catch (const imaging::ImageError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const capturetool::OutputFolderError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const capturetool::ScratchFolderError& error) {
        return endAsFailed(RunEnded(RunEnding::cannotCapture, error.what()));
    } catch (const std::bad_alloc&) {
        return endAsFailed(
            RunEnded(RunEnding::toolFailed, "there is not enough memory for " + capturetool::currentPhase()));
    } catch (const std::system_error& error) {
        // A thread that the system would not give (std::async, std::thread).
        const std::string what = "cannot go on with " + capturetool::currentPhase() + ": " + error.code().message();
        return endAsFailed(RunEnded(RunEnding::toolFailed, what));
    } catch (const std::runtime_error& error) {
        // The library's and the system's own texts: a file that cannot be written, its cause and its path.
        return endAsFailed(RunEnded(RunEnding::toolFailed, error.what()));
    } catch (...) {
        return endAsFailed(
            RunEnded(RunEnding::toolFailed, "an internal error of the tool stopped " + capturetool::currentPhase() +
                                                ": please report it with the command line that led to it"));
    }
}
