// qbv-capture: one capture of an image file through the simulated host and
// the real module, as the host would run it, with pictures of the result and
// the verify command's verdict. See captureUsage for the options.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "tools/capture-tool/CaptureManifest.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostOutcome.h"
#include "tools/capture-tool/OutputFolder.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/capture-tool/ScratchFolder.h"
#include "tools/capture-tool/StripJoin.h"
#include "tools/capture-tool/StripProgress.h"
#include "tools/document/DocumentFile.h"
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

using verify::maxCapturePixels;

// A failure that ends the run with a one-line message and exit code 1.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

fs::path programFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolFailure("cannot find this program's own folder");
    }
    return self.parent_path();
}

std::string describeDocument(const document::Document& doc) {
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
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What the module under Wine sees of a path of this machine.
std::string windowsView(const fs::path& path) {
    return "Z:" + path.string();
}

// The steps of a run and the time each took, printed at the end.
class PhaseTimes {
public:
    using Clock = std::chrono::steady_clock;

    // Ends the phase that is running (if any) and starts `name`.
    void start(const char* name) {
        stop();
        running_ = name;
        started_ = Clock::now();
    }
    void stop() {
        if (running_ != nullptr) {
            phases_.push_back({running_, std::chrono::duration<double>(Clock::now() - started_).count()});
            running_ = nullptr;
        }
    }
    [[nodiscard]] double seconds(const std::string& name) const {
        for (const auto& phase : phases_) {
            if (name == phase.name) return phase.seconds;
        }
        return -1;
    }

private:
    struct Phase {
        const char* name;
        double seconds;
    };
    std::vector<Phase> phases_;
    const char* running_ = nullptr;
    Clock::time_point started_{};
};

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

// "16,777,216"
std::string withThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// What the module's failure message leaves out, when there is something.
std::string failureHint(const hostprogram::HostReport& report, const document::Document& doc,
                        const std::optional<hostprogram::CaptureRegionOption>& region) {
    if (report.message != "Capture region invalid or too large") {
        return {};
    }
    const std::int64_t width = region ? std::int64_t{region->right} - region->left : doc.width();
    const std::int64_t height = region ? std::int64_t{region->bottom} - region->top : doc.height();
    if (width <= 0 || height <= 0) {
        return ": the region is empty (right and bottom are exclusive)";
    }
    // A region inside the image over the limit is captured in strips, so a refused one lies outside.
    if (region && (region->left < doc.bounds.left || region->top < doc.bounds.top || region->right > doc.bounds.right ||
                   region->bottom > doc.bounds.bottom)) {
        return ": the region does not lie inside the " + std::to_string(doc.width()) + " x " +
               std::to_string(doc.height()) + " image";
    }
    return {};
}

// Where the native colour engine's sRGB profile came from, for a CMYK
// document that the module converts through its own profile.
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

// One line of what the tool prints, its label padded like the others, shown
// at once: each step's lines appear as the step ends.
void printLine(const std::string& label, const std::string& text) {
    std::printf("%-19s %s\n", (label + ":").c_str(), text.c_str());
    std::fflush(stdout);
}

// The module's failure, on one line of the error stream: where it happened
// (empty for a capture in one piece, else the strip), its message and result
// code, and what the message leaves out; below it, where there is one, a line
// of cause and remedy for the document `doc` made of `image`.
void printModuleFailure(const hostprogram::HostReport& report, const std::string& where, const std::string& hint,
                        const document::Document& doc, const fs::path& image) {
    std::fprintf(stderr, "qbv-capture: %sthe module failed: %s (result %d)%s\n", where.c_str(),
                 report.message.empty() ? "(no message)" : report.message.c_str(), report.result, hint.c_str());
    if (const std::string advice = capturetool::refusalAdvice(report.message, doc, image); !advice.empty()) {
        std::fprintf(stderr, "qbv-capture: %s\n", advice.c_str());
    }
}

void printViolations(const hostprogram::HostReport& report) {
    for (const auto& violation : report.violations) {
        std::fprintf(stderr, "qbv-capture: host contract broken: %s\n", violation.c_str());
    }
}

// How the host program runs for this capture: its command without the
// capture's own arguments, and what its endings and refusals are told with.
struct HostProgramCall {
    std::vector<std::string> command;
    std::string hostProgram; // the program itself, for the advice when it does not start
    bool native = false;
    fs::path scratch; // its streams while it runs
    fs::path folder;  // the capture folder, which keeps the log of a run without a report
    const document::Document& doc;
    fs::path image; // the document's image file, for the advice under a refusal
};

// Runs the host program with `arguments` (again where the module provably
// did not run, and says so) and gives what it reported. Throws
// HostProgramFailure, which says how it ended, when it reports nothing.
capturetool::HostProgramRun runHost(const HostProgramCall& call, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = call.command;
    command.insert(command.end(), arguments.begin(), arguments.end());
    capturetool::HostProgramRun run =
        capturetool::runHostProgram({command, call.scratch, call.folder, call.hostProgram, !call.native});
    if (const std::string retried = capturetool::describeRetries(run, !call.native); !retried.empty()) {
        printLine("retried", retried);
    }
    return run;
}

bool insideDocument(const hostprogram::CaptureRegionOption& region, const document::Document& doc) {
    return region.left < region.right && region.top < region.bottom && region.left >= doc.bounds.left &&
           region.top >= doc.bounds.top && region.right <= doc.bounds.right && region.bottom <= doc.bounds.bottom;
}

// What the run of the host program gave, for the lines after it.
struct ModuleRun {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t moduleNanoseconds = 0;   // all calls
    std::int64_t documentNanoseconds = 0; // the host program's read of the document file
    std::int32_t dirty = 0;
    std::size_t calls = 1;
    bool contractsKept = true;
    std::string srgbProfileLine;                          // empty when there is none to print
    std::optional<capturetool::CapturePictures> pictures; // made with the capture (in strips)
};

// The rows of one strip, in document coordinates.
struct StripRows {
    std::uint64_t number = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    fs::path folder;
};

std::string describeRows(const StripRows& strip, std::size_t count) {
    return "strip " + std::to_string(strip.number) + " of " + std::to_string(count) + " (rows " +
           std::to_string(strip.top) + " to " + std::to_string(std::int64_t{strip.bottom} - 1) + ", " +
           strip.folder.string() + ")";
}

// The strips of `region`, each a folder under folder/strips, made here when
// missing (an existing one is captured into again, like an --out folder).
std::vector<StripRows> planStrips(const hostprogram::CaptureRegionOption& region, const fs::path& folder) {
    const auto width = static_cast<std::uint64_t>(std::int64_t{region.right} - region.left);
    const auto height = static_cast<std::uint64_t>(std::int64_t{region.bottom} - region.top);
    if (verify::rowsPerStrip(width) == 0) {
        throw ToolFailure("one row of the region, " + withThousands(width) + " pixels, is more than the " +
                          withThousands(maxCapturePixels) +
                          " pixels one capture holds, so it cannot be captured in strips: give a --region at most " +
                          withThousands(maxCapturePixels) + " pixels wide");
    }
    std::vector<StripRows> strips;
    std::int64_t top = region.top;
    for (std::uint64_t number = 1; number <= verify::stripCount(width, height); ++number) {
        StripRows strip;
        strip.number = number;
        strip.top = static_cast<std::int32_t>(top);
        top += static_cast<std::int64_t>(verify::stripRows(width, height, number));
        strip.bottom = static_cast<std::int32_t>(top);
        strip.folder = folder / "strips" / verify::stripFolderName(number);
        std::error_code error;
        fs::create_directories(strip.folder, error);
        if (error || !fs::is_directory(strip.folder)) {
            throw ToolFailure("cannot make the strip folder " + strip.folder.string() + ": " +
                              (error ? error.message() : "something else has that name"));
        }
        strips.push_back(std::move(strip));
    }
    return strips;
}

// The line that a strip's report gives, as the strip ends.
void printStrip(const hostprogram::HostReport& report, const std::vector<StripRows>& strips) {
    if (report.strip < 1 || static_cast<std::size_t>(report.strip) > strips.size()) {
        return;
    }
    const StripRows& strip = strips[static_cast<std::size_t>(report.strip - 1)];
    const std::string label = "strip " + std::to_string(strip.number) + " of " + std::to_string(strips.size());
    const std::string rows = "rows " + std::to_string(strip.top) + " to " +
                             std::to_string(std::int64_t{strip.bottom} - 1) + " into " + strip.folder.string();
    printLine(label, report.result == 0 ? rows + ", module " + milliseconds(report.moduleNanoseconds / 1e9)
                                        : rows + ": failed");
}

// Captures `region`, over one capture's limit, in strips from the one
// document file, then joins the strips' files into the whole's, with the
// pictures when `pictures`. Returns the run's figures, or nothing when a
// strip failed (said on the error stream).
std::optional<ModuleRun> captureInStrips(const HostProgramCall& call, hostprogram::HostCommandLine hostLine,
                                         const hostprogram::CaptureRegionOption& region, bool pictures,
                                         PhaseTimes& phases) {
    const fs::path& folder = call.folder;
    const std::vector<StripRows> strips = planStrips(region, folder);
    for (const StripRows& strip : strips) {
        hostprogram::StripRequest request;
        request.region = {region.left, strip.top, region.right, strip.bottom};
        request.encodedOutputDirectory =
            simhost::percentEncode(call.native ? strip.folder.string() : windowsView(strip.folder));
        hostLine.strips.push_back(std::move(request));
    }
    const auto width = static_cast<std::uint32_t>(std::int64_t{region.right} - region.left);
    const auto height = static_cast<std::uint32_t>(std::int64_t{region.bottom} - region.top);
    const std::uint64_t rows = verify::rowsPerStrip(width);
    const std::uint64_t lastRows = verify::stripRows(width, height, strips.size());
    printLine("strips", std::to_string(strips.size()) + " strips of " + withThousands(rows) + " rows" +
                            (lastRows != rows ? " (the last " + withThousands(lastRows) + ")" : "") + ", " +
                            withThousands(width) + " x " + withThousands(height) + " = " +
                            withThousands(std::uint64_t{width} * height) + " pixels, more than the " +
                            withThousands(maxCapturePixels) + " one capture holds");

    phases.start("host and module");
    // The host program's report stream, watched while it runs.
    capturetool::StripProgress progress(call.scratch / "host-report.txt",
                                        [&](const hostprogram::HostReport& report) { printStrip(report, strips); });
    const capturetool::HostProgramRun host = runHost(call, hostprogram::toArguments(hostLine));
    progress.finish(host.run.output);
    phases.stop();
    const std::vector<hostprogram::HostReport>& reports = host.reports;

    ModuleRun figures;
    figures.width = width;
    figures.height = height;
    figures.calls = reports.size();
    for (const auto& report : reports) {
        printViolations(report);
        figures.moduleNanoseconds += report.moduleNanoseconds;
        figures.contractsKept = figures.contractsKept && report.contractsKept;
    }
    const hostprogram::HostReport& last = reports.back();
    const std::size_t done = reports.size() - (last.result != 0 ? 1 : 0);
    const std::string stripsFolder = (folder / "strips").string();
    const std::string kept = done == 0   ? "no strip was completed"
                             : done == 1 ? "strip " + verify::stripFolderName(1) + " is complete in " + stripsFolder
                                         : "strips " + verify::stripFolderName(1) + " to " +
                                               verify::stripFolderName(done) + " are complete in " + stripsFolder;
    if (last.result != 0) {
        const std::size_t index = last.strip >= 1 ? static_cast<std::size_t>(last.strip - 1) : reports.size() - 1;
        const StripRows& failed = strips[std::min(index, strips.size() - 1)];
        printModuleFailure(last, describeRows(failed, strips.size()) + ": ",
                           capturetool::outputFailureCause(last.message, failed.folder), call.doc, call.image);
        std::fprintf(stderr, "qbv-capture: %s; no record of the whole was written\n", kept.c_str());
        return std::nullopt;
    }
    if (reports.size() != strips.size() || !last.contractsKept) {
        throw ToolFailure("the host program stopped after strip " + std::to_string(reports.size()) + " of " +
                          std::to_string(strips.size()) + " (exit " + std::to_string(host.run.exitCode) + "); " + kept +
                          "; no record of the whole was written");
    }
    figures.documentNanoseconds = reports.front().documentNanoseconds;
    figures.dirty = last.dirty;
    figures.srgbProfileLine = last.srgbProfile.empty() ? "" : describeSrgbProfile(last);
    printLine("time host, module", milliseconds(phases.seconds("host and module")) +
                                       " (the host program's document read " +
                                       milliseconds(static_cast<double>(figures.documentNanoseconds) / 1e9) +
                                       ", the module's " + std::to_string(reports.size()) + " calls " +
                                       milliseconds(static_cast<double>(figures.moduleNanoseconds) / 1e9) + ")");

    // The whole: both pixel files joined in strip order on a thread of their
    // own, while the pictures of the whole are made from the strips' files
    // (the same bytes); then, once both are joined, the whole's record.
    std::vector<std::pair<const char*, std::vector<capturetool::StripPart>>> joins;
    for (const auto& [name, bytesPerPixel] : {std::pair{"source.rgba", 4u}, std::pair{"selection.mask", 1u}}) {
        std::vector<capturetool::StripPart> parts;
        for (const StripRows& strip : strips) {
            parts.push_back({strip.folder / name, std::uint64_t{bytesPerPixel} * width *
                                                      static_cast<std::uint64_t>(strip.bottom - strip.top)});
        }
        joins.emplace_back(name, std::move(parts));
    }
    std::future<double> joining = std::async(std::launch::async, [&] {
        const auto start = PhaseTimes::Clock::now();
        for (const auto& [name, parts] : joins) {
            try {
                capturetool::joinStripFiles(folder / name, parts);
            } catch (const std::runtime_error& error) {
                throw ToolFailure(std::string("cannot join the strips' ") + name + ": " + error.what() + "; " + kept +
                                  "; no record of the whole was written");
            }
        }
        return std::chrono::duration<double>(PhaseTimes::Clock::now() - start).count();
    });
    if (pictures) {
        std::vector<fs::path> sources;
        std::vector<fs::path> masks;
        for (const auto& part : joins[0].second) sources.push_back(part.file);
        for (const auto& part : joins[1].second) masks.push_back(part.file);
        phases.start("pictures");
        figures.pictures = capturetool::writeCapturePictures(folder, width, height, sources, masks);
        phases.stop();
    }
    const double joinSeconds = joining.get();
    try {
        capturetool::writeRecordOfWhole(folder, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    } catch (const std::runtime_error& error) {
        throw ToolFailure(std::string("cannot write the record of the whole: ") + error.what());
    }
    printLine("time join", milliseconds(joinSeconds) + " (source.rgba and selection.mask of " +
                               std::to_string(strips.size()) + " strips" + (pictures ? ", beside the pictures" : "") +
                               ", then the record of the whole)");
    return figures;
}

// Captures the document in one call of the module. Returns the run's
// figures, or nothing when the module failed (said on the error stream).
std::optional<ModuleRun> captureInOnePiece(const HostProgramCall& call, hostprogram::HostCommandLine hostLine,
                                           const std::optional<hostprogram::CaptureRegionOption>& region,
                                           PhaseTimes& phases) {
    hostLine.encodedOutputDirectory =
        simhost::percentEncode(call.native ? call.folder.string() : windowsView(call.folder));
    hostLine.region = region;
    phases.start("host and module");
    const hostprogram::HostReport report = runHost(call, hostprogram::toArguments(hostLine)).reports.front();
    phases.stop();
    printViolations(report);
    if (report.result != 0) {
        printModuleFailure(report, {},
                           failureHint(report, call.doc, region) +
                               capturetool::outputFailureCause(report.message, call.folder),
                           call.doc, call.image);
        return std::nullopt;
    }
    ModuleRun figures;
    figures.width = static_cast<std::uint32_t>(report.width);
    figures.height = static_cast<std::uint32_t>(report.height);
    figures.moduleNanoseconds = report.moduleNanoseconds;
    figures.documentNanoseconds = report.documentNanoseconds;
    figures.dirty = report.dirty;
    figures.contractsKept = report.contractsKept;
    figures.srgbProfileLine = report.srgbProfile.empty() ? "" : describeSrgbProfile(report);
    printLine("time host, module",
              milliseconds(phases.seconds("host and module")) + " (the host program's document read " +
                  milliseconds(static_cast<double>(report.documentNanoseconds) / 1e9) + ", the module's call " +
                  milliseconds(static_cast<double>(report.moduleNanoseconds) / 1e9) + ")");
    return figures;
}

// The planes go once the document file holds them: the host program reads
// its own copy, and a large image is not held twice while it runs.
void releasePlanes(document::Document& doc) {
    doc.colourPlanes.clear();
    doc.colourPlanes.shrink_to_fit();
    // Emptied, not reset: what the document has still tells the advice under a refusal.
    for (auto* plane : {&doc.transparency, &doc.selection}) {
        if (*plane) {
            std::vector<std::uint8_t>().swap(**plane);
        }
    }
}

int captureImage(const capturetool::CaptureOptions& options, PhaseTimes& phases) {
    // Where the capture goes: an existing folder, never made up for --out,
    // locked for the run; or a fresh one.
    capturetool::OutputFolder output =
        options.outputFolder.empty()
            ? capturetool::OutputFolder::fresh(fs::current_path(), !options.native)
            : capturetool::OutputFolder(
                  options.outputFolder,
                  {!options.native, options.wait, [](const std::string& line) { printLine("waiting", line); }});
    const fs::path folder = output.path();

    // The document, as the host would open the image.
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
    imaging::DecodedImage decoded = imaging::decodeImage(image);
    document::Document& doc = decoded.document;
    if (!mask.empty()) {
        imaging::attachSelectionMask(doc, mask);
    }
    phases.stop();
    printLine("image", image.string() + " (" + describeDocument(doc) + ")");
    if (imaging::orientationApplies(decoded.orientation)) {
        printLine("orientation",
                  std::to_string(unsigned{decoded.orientation}) +
                      " applied, as a viewer shows the image: " + imaging::describeOrientation(decoded.orientation));
    }
    printLine("time decode", milliseconds(phases.seconds("decode")));

    // The host program and how to run it.
    std::vector<std::string> command;
    std::string hostProgram;
    if (options.native) {
        hostProgram = (programFolder() / "qbv-host").string();
        command.push_back(hostProgram);
    } else {
        hostProgram = options.hostProgram.empty() ? QBV_WINDOWS_HOST_PROGRAM : options.hostProgram;
        std::error_code error;
        if (!fs::is_regular_file(hostProgram, error)) {
            throw ToolFailure("the Windows host program " + hostProgram +
                              " is missing: build the windows preset (scripts/capture does), or use --native");
        }
        command.push_back(QBV_WINE_RUN);
        command.push_back(hostProgram);
    }

    phases.start("document");
    const capturetool::ScratchFolder scratch(capturetool::scratchCandidates(!options.native),
                                             capturetool::documentFileBytes(doc), capturetool::scratchParents());
    const fs::path documentFile = scratch.path() / "document.qbvdoc";
    document::writeDocumentFile(documentFile, doc);
    hostprogram::HostCommandLine hostLine;
    hostLine.documentPath = options.native ? documentFile.string() : windowsView(documentFile);
    hostLine.dirty = options.dirty;
    const bool wanted = options.selection == capturetool::SelectionChoice::wanted ||
                        (options.selection == capturetool::SelectionChoice::automatic && doc.selection.has_value());
    hostLine.selection = wanted ? hostprogram::SelectionKey::yes : hostprogram::SelectionKey::no;
    releasePlanes(doc);
    phases.stop();
    printLine("folder", folder.string());
    printLine("module",
              options.native ? "linked into the native host program" : "QuillbrookvantixNative.8be under Wine");
    printLine("time document",
              milliseconds(phases.seconds("document")) + (scratch.note().empty() ? "" : " (" + scratch.note() + ")"));
    if (!scratch.swept().empty()) printLine("swept", scratch.swept());

    // More pixels than one capture holds, in a region the module would take
    // otherwise: in strips. Anything else goes to the module as it is, and an
    // unusable region gets the module's own answer.
    const hostprogram::CaptureRegionOption region = options.region.value_or(
        hostprogram::CaptureRegionOption{doc.bounds.left, doc.bounds.top, doc.bounds.right, doc.bounds.bottom});
    const bool inStrips =
        insideDocument(region, doc) && static_cast<std::uint64_t>(std::int64_t{region.right} - region.left) *
                                               static_cast<std::uint64_t>(std::int64_t{region.bottom} - region.top) >
                                           maxCapturePixels;
    const std::uint64_t regionWidth =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::int64_t{region.right} - region.left));
    const std::uint64_t regionHeight =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::int64_t{region.bottom} - region.top));
    output.checkRoom(capturetool::captureBytes(regionWidth * regionHeight, inStrips),
                     capturetool::captureFiles(inStrips ? verify::stripCount(regionWidth, regionHeight) : 0));
    if (const std::string removed = output.removeEarlierCapture(); !removed.empty()) printLine("removed", removed);
    const HostProgramCall call{command, hostProgram, options.native, scratch.path(), folder, doc, image};
    const std::optional<ModuleRun> captured = inStrips
                                                  ? captureInStrips(call, hostLine, region, options.pictures, phases)
                                                  : captureInOnePiece(call, hostLine, options.region, phases);
    if (!captured) {
        return 1;
    }
    const ModuleRun& run = *captured;

    printLine("result", "0");
    if (decoded.pages > 1) {
        printLine("note", "page 1 of " + std::to_string(decoded.pages) + " captured");
    }
    printLine("record", readText(folder / "native-result.json"));
    printLine("source.rgba", (folder / "source.rgba").string());
    printLine("selection.mask", (folder / "selection.mask").string());
    printLine("native-result.json", (folder / "native-result.json").string());
    if (options.pictures) {
        if (!run.pictures) {
            phases.start("pictures");
        }
        const capturetool::CapturePictures pictures =
            run.pictures ? *run.pictures : capturetool::writeCapturePictures(folder, run.width, run.height);
        phases.stop();
        printLine("source.png", pictures.source.string());
        printLine("selection.png", pictures.selection.string());
        printLine("time pictures", milliseconds(phases.seconds("pictures")));
    } else {
        printLine("time pictures", "none made (--no-pictures)");
    }
    const double pixels = static_cast<double>(run.width) * static_cast<double>(run.height);
    const double seconds = static_cast<double>(run.moduleNanoseconds) / 1e9;
    std::printf("size:               %u x %u = %.0f pixels\n", run.width, run.height, pixels);
    std::printf("module time:        %.3f ms, %.1f megapixels/s\n", seconds * 1e3,
                seconds > 0 ? pixels / seconds / 1e6 : 0.0);
    std::printf("dirty flag after:   %d\n", run.dirty);
    if (doc.imageMode == document::modeCmyk && !doc.icc.empty() && !run.srgbProfileLine.empty()) {
        std::printf("sRGB profile:       %s\n", run.srgbProfileLine.c_str());
    }

    // Last of all, after the record and the pictures: the manifest of every
    // file of this capture, by which the verify step checks the folder's content.
    capturetool::writeCaptureManifest({folder, image.string(), mask.string(), region.left, region.top, region.right,
                                       region.bottom, inStrips, options.pictures});

    phases.start("verify");
    const verify::CaptureVerdict verdict = verify::verifyCaptureFolder(folder);
    phases.stop();
    if (!verdict.consistent) {
        printLine("verify", "not consistent");
        for (const auto& problem : verdict.problems) {
            std::printf("  %s\n", problem.c_str());
        }
        return 1;
    }
    const std::string judged = verdict.byManifest ? "consistent, every file matches its checksum" : "consistent";
    printLine("verify", verdict.strips > 0
                            ? judged + ": the whole and each of its " + std::to_string(verdict.strips) + " strips"
                            : judged);
    printLine("time verify", milliseconds(phases.seconds("verify")));
    return run.contractsKept ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-capture")) {
        return 0;
    }
    const auto started = PhaseTimes::Clock::now();
    capturetool::CaptureOptions options;
    try {
        options = capturetool::parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const capturetool::OptionError& error) {
        std::fprintf(stderr, "qbv-capture: %s (--help for the options)\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(capturetool::captureUsage, stdout);
        return 0;
    }
    try {
        PhaseTimes phases;
        const int status = captureImage(options, phases);
        if (status == 0) {
            const double total = std::chrono::duration<double>(PhaseTimes::Clock::now() - started).count();
            printLine("time in all", milliseconds(total));
        }
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qbv-capture: %s\n", failure.what());
        return 1;
    }
}
