// qbv-capture: one capture of an image file through the simulated host and
// the real module, as the host would run it, with pictures of the result and
// the verify command's verdict. See captureUsage for the options.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostOutcome.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/Orientation.h"
#include "tools/verify/CaptureFolder.h"
#include "tools/version/ProgramVersion.h"

namespace fs = std::filesystem;

namespace {

// The module's limit on one capture, 4096 x 4096.
constexpr std::uint64_t maxCapturePixels = 16'777'216;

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

// A private folder for the document file, removed with it at the end.
capturetool::PrivateFolder makeScratchFolder() {
    const fs::path parent = fs::temp_directory_path();
    try {
        return capturetool::PrivateFolder(parent, "qbv-capture");
    } catch (const std::runtime_error&) {
        throw ToolFailure("cannot make a temporary folder");
    }
}

// A fresh folder ./captures/capture-YYYYMMDD-HHMMSS (-2, -3 ... when that
// exists). Removed again if the capture leaves nothing in it.
class FreshFolder {
public:
    FreshFolder() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "capture-%Y%m%d-%H%M%S", &local);
        const fs::path parent = fs::current_path() / "captures";
        std::error_code error;
        parentCreated_ = fs::create_directories(parent, error);
        for (int n = 1; n < 1000 && path_.empty(); ++n) {
            const fs::path candidate =
                parent / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
            if (fs::create_directory(candidate, error)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw ToolFailure("cannot make a fresh folder under " + parent.string());
        }
    }
    ~FreshFolder() {
        std::error_code error;
        if (fs::is_empty(path_, error) && !error) {
            fs::remove(path_, error);
            if (parentCreated_) {
                fs::remove(path_.parent_path(), error); // only if nothing else is in it
            }
        }
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool parentCreated_ = false;
};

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
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > maxCapturePixels) {
        return ": the region of " + std::to_string(width) + " x " + std::to_string(height) + " = " +
               withThousands(pixels) + " pixels is over the limit of " + withThousands(maxCapturePixels) +
               " pixels (4096 x 4096)";
    }
    if (region && (region->left < doc.bounds.left || region->top < doc.bounds.top ||
                   region->right > doc.bounds.right || region->bottom > doc.bounds.bottom)) {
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

int captureImage(const capturetool::CaptureOptions& options, PhaseTimes& phases) {
    // Where the capture goes: an existing folder, never made up for --out.
    fs::path folder;
    if (!options.outputFolder.empty()) {
        std::error_code error;
        const fs::file_status status = fs::status(options.outputFolder, error);
        if (fs::exists(status) && !fs::is_directory(status)) {
            throw ToolFailure("--out " + options.outputFolder + " is a file, not a folder: give an existing folder");
        }
        if (!fs::is_directory(status)) {
            throw ToolFailure("the output folder does not exist: " + options.outputFolder);
        }
        folder = fs::canonical(options.outputFolder);
    }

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
    const capturetool::PrivateFolder scratch = makeScratchFolder();
    const fs::path documentFile = scratch.path() / "document.qbvdoc";
    document::writeDocumentFile(documentFile, doc);
    std::optional<FreshFolder> fresh;
    if (folder.empty()) {
        fresh.emplace();
        folder = fresh->path();
    }
    const std::string documentArgument = options.native ? documentFile.string() : windowsView(documentFile);
    const std::string outputArgument = options.native ? folder.string() : windowsView(folder);
    hostprogram::HostCommandLine hostLine;
    hostLine.documentPath = documentArgument;
    hostLine.encodedOutputDirectory = simhost::percentEncode(outputArgument);
    hostLine.region = options.region;
    hostLine.dirty = options.dirty;
    const bool wanted = options.selection == capturetool::SelectionChoice::wanted ||
                        (options.selection == capturetool::SelectionChoice::automatic && doc.selection.has_value());
    hostLine.selection = wanted ? hostprogram::SelectionKey::yes : hostprogram::SelectionKey::no;
    for (const auto& argument : hostprogram::toArguments(hostLine)) {
        command.push_back(argument);
    }
    phases.stop();

    std::printf("image:              %s (%s)\n", image.string().c_str(), describeDocument(doc).c_str());
    if (imaging::orientationApplies(decoded.orientation)) {
        std::printf("orientation:        %u applied, as a viewer shows the image: %s\n",
                    unsigned{decoded.orientation}, imaging::describeOrientation(decoded.orientation).c_str());
    }
    std::printf("folder:             %s\n", folder.string().c_str());
    std::printf("module:             %s\n", options.native ? "linked into the native host program"
                                                           : "QuillbrookvantixNative.8be under Wine");
    std::fflush(stdout);
    phases.start("host and module");
    const capturetool::HostProgramRun run =
        capturetool::runHostProgram({command, scratch.path(), folder, hostProgram, !options.native});
    phases.stop();
    if (const std::string retried = capturetool::describeRetries(run, !options.native); !retried.empty()) {
        std::printf("retried:            %s\n", retried.c_str());
    }
    const hostprogram::HostReport& report = run.report;
    for (const auto& violation : report.violations) {
        std::fprintf(stderr, "qbv-capture: host contract broken: %s\n", violation.c_str());
    }
    if (report.result != 0) {
        std::fprintf(stderr, "qbv-capture: the module failed: %s (result %d)%s\n",
                     report.message.empty() ? "(no message)" : report.message.c_str(), report.result,
                     failureHint(report, doc, options.region).c_str());
        if (const std::string advice = capturetool::refusalAdvice(report.message, doc, image); !advice.empty()) {
            std::fprintf(stderr, "qbv-capture: %s\n", advice.c_str());
        }
        return 1;
    }

    std::printf("result:             0\n");
    if (decoded.pages > 1) {
        std::printf("note:               page 1 of %u captured\n", decoded.pages);
    }
    std::printf("record:             %s\n", readText(folder / "native-result.json").c_str());
    std::printf("source.rgba:        %s\n", (folder / "source.rgba").string().c_str());
    std::printf("selection.mask:     %s\n", (folder / "selection.mask").string().c_str());
    std::printf("native-result.json: %s\n", (folder / "native-result.json").string().c_str());
    std::fflush(stdout);
    const auto width = static_cast<std::uint32_t>(report.width);
    const auto height = static_cast<std::uint32_t>(report.height);
    if (options.pictures) {
        phases.start("pictures");
        const capturetool::CapturePictures pictures = capturetool::writeCapturePictures(folder, width, height);
        phases.stop();
        std::printf("source.png:         %s\n", pictures.source.string().c_str());
        std::printf("selection.png:      %s\n", pictures.selection.string().c_str());
    }
    const double pixels = static_cast<double>(report.width) * static_cast<double>(report.height);
    const double seconds = static_cast<double>(report.moduleNanoseconds) / 1e9;
    std::printf("size:               %u x %u = %.0f pixels\n", width, height, pixels);
    std::printf("module time:        %.3f ms, %.1f megapixels/s\n", seconds * 1e3,
                seconds > 0 ? pixels / seconds / 1e6 : 0.0);
    std::printf("dirty flag after:   %d\n", report.dirty);
    if (doc.imageMode == document::modeCmyk && !doc.icc.empty() && !report.srgbProfile.empty()) {
        std::printf("sRGB profile:       %s\n", describeSrgbProfile(report).c_str());
    }

    phases.start("verify");
    const verify::CaptureVerdict verdict = verify::verifyCaptureFolder(folder);
    phases.stop();
    if (!verdict.consistent) {
        std::printf("verify:             not consistent\n");
        for (const auto& problem : verdict.problems) {
            std::printf("  %s\n", problem.c_str());
        }
        return 1;
    }
    std::printf("verify:             consistent\n");

    const double module = static_cast<double>(report.moduleNanoseconds) / 1e9;
    const double documentRead = static_cast<double>(report.documentNanoseconds) / 1e9;
    std::printf("time decode:        %s\n", milliseconds(phases.seconds("decode")).c_str());
    std::printf("time document:      %s\n", milliseconds(phases.seconds("document")).c_str());
    std::printf("time host, module:  %s (the host program's document read %s, the module's call %s)\n",
                milliseconds(phases.seconds("host and module")).c_str(), milliseconds(documentRead).c_str(),
                milliseconds(module).c_str());
    std::printf("time pictures:      %s\n",
                options.pictures ? milliseconds(phases.seconds("pictures")).c_str() : "none made (--no-pictures)");
    std::printf("time verify:        %s\n", milliseconds(phases.seconds("verify")).c_str());
    return report.contractsKept ? 0 : 1;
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
            std::printf("time in all:        %s\n", milliseconds(total).c_str());
        }
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qbv-capture: %s\n", failure.what());
        return 1;
    }
}
