// qbv-capture: one capture of an image file through the simulated host and
// the real module, as the host would run it, with pictures of the result and
// the verify command's verdict. See captureUsage for the options.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CapturePictures.h"
#include "tools/capture/RunProgram.h"
#include "tools/document/DocumentFile.h"
#include "tools/host/HostCommandLine.h"
#include "tools/host/HostReport.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/MaskImage.h"
#include "tools/verify/CaptureFolder.h"

namespace fs = std::filesystem;
using namespace qbv;

namespace {

// A failure that ends the run with a one-line message and exit code 1.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Follows the link to the running executable, so the samples and the native host are found
// whatever the current folder is.
fs::path programFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolFailure("cannot find this program's own folder");
    }
    return self.parent_path();
}

// A private folder for the document file, removed with it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the six X's in place, so the pattern holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "qbv-capture-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw ToolFailure("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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
        // True only when this call made the folder, so the destructor leaves alone a captures
        // folder that was there before. A failure needs no check here: the loop below then creates
        // nothing and path_ stays empty.
        parentCreated_ = fs::create_directories(parent, error);
        for (int n = 1; n < 1000 && path_.empty(); ++n) {
            const fs::path candidate =
                parent / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
            // Creating the folder is also the test for whether the name is free: an existing
            // folder gives false and the next number is tried, up to -999. Two runs in the same
            // second therefore get different folders.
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
        // A folder with anything in it is kept, even after a failed capture. When the check itself
        // fails, nothing is removed.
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

// Gives, for example, "640 x 480, RGB 8-bit, selection"; a mode without a name here is shown by
// its number.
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

// A file that cannot be opened reads as empty text, not as an error.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What the module under Wine sees of a path of this machine.
std::string windowsView(const fs::path& path) {
    // Wine maps drive Z: to the root of the file system by default, so /tmp/a becomes Z:/tmp/a.
    // The path has to be absolute for that to hold.
    return "Z:" + path.string();
}

// Prepares the document, the command and the output folder, runs the host, then reports and
// verifies what it left. Returns 0 only when the module succeeded, the folder verifies and the
// host contracts were kept; other outcomes return 1 or throw.
int runCapture(const capture::CaptureOptions& options) {
    // The document, as the host would open the image.
    fs::path image = options.image;
    fs::path mask = options.mask;
    if (options.sample != capture::Sample::none) {
        // A sample takes the place of the image given in the options. The RGB sample brings its
        // own mask as well, while the CMYK one leaves the mask option in force.
        const fs::path samples = programFolder() / "samples";
        image = samples / (options.sample == capture::Sample::rgb ? "sample-rgb.png" : "sample-cmyk.tif");
        if (options.sample == capture::Sample::rgb) {
            mask = samples / "sample-rgb-mask.png";
        }
    }
    document::Document doc = imaging::decodeImageFile(image);
    // Done before the document is written and before the automatic selection choice below looks at
    // doc.selection.
    if (!mask.empty()) {
        imaging::attachSelectionMask(doc, mask);
    }

    // The host program and how to run it.
    std::vector<std::string> command;
    if (options.native) {
        command.push_back((programFolder() / "qbv-host").string());
    } else {
        const std::string hostProgram = options.hostProgram.empty() ? QBV_WINDOWS_HOST_PROGRAM : options.hostProgram;
        std::error_code error;
        if (!fs::is_regular_file(hostProgram, error)) {
            throw ToolFailure("the Windows host program " + hostProgram +
                              " is missing: build the windows preset (scripts/capture does), or use --native");
        }
        // The Wine runner is the program that gets started, and the host program is its first
        // argument.
        command.push_back(QBV_WINE_RUN);
        command.push_back(hostProgram);
    }

    // Where the capture goes: an existing folder, never made up for --out.
    fs::path folder;
    if (!options.outputFolder.empty()) {
        std::error_code error;
        if (!fs::is_directory(options.outputFolder, error)) {
            throw ToolFailure("the output folder does not exist: " + options.outputFolder);
        }
        // Made absolute, as the drive prefix for Wine needs, and free of symbolic links.
        folder = fs::canonical(options.outputFolder);
    }
    // Lives until this function returns or throws, so the document file is there for as long as
    // the host runs.
    ScratchFolder scratch;
    const fs::path documentFile = scratch.path() / "document.qbvdoc";
    document::writeDocumentFile(documentFile, doc);
    // Declared outside the branch so that its clean-up waits for the end of the function. It is
    // filled only after the document has been decoded and written, so an unreadable image leaves
    // no capture folder behind.
    std::optional<FreshFolder> fresh;
    if (folder.empty()) {
        fresh.emplace();
        folder = fresh->path();
    }
    const std::string documentArgument = options.native ? documentFile.string() : windowsView(documentFile);
    const std::string outputArgument = options.native ? folder.string() : windowsView(folder);
    host::HostCommandLine hostLine;
    hostLine.documentPath = documentArgument;
    hostLine.encodedOutputDirectory = host::percentEncode(outputArgument);
    hostLine.region = options.region;
    hostLine.dirty = options.dirty;
    // Automatic asks for the selection exactly when the document has one; an explicit choice
    // stands regardless of the document.
    const bool wanted = options.selection == capture::SelectionChoice::wanted ||
                        (options.selection == capture::SelectionChoice::automatic && doc.selection.has_value());
    hostLine.selection = wanted ? host::SelectionKey::yes : host::SelectionKey::no;
    for (const auto& argument : host::toArguments(hostLine)) {
        command.push_back(argument);
    }

    std::printf("image:              %s (%s)\n", image.string().c_str(), describeDocument(doc).c_str());
    std::printf("folder:             %s\n", folder.string().c_str());
    std::printf("module:             %s\n", options.native ? "linked into the native host program"
                                                           : "QuillbrookvantixNative.8be under Wine");
    // Standard output is buffered when it goes to a file or pipe; flushing puts these lines ahead
    // of whatever the host prints while it runs.
    std::fflush(stdout);
    const capture::ProgramRun run = capture::runProgram(command, scratch.path() / "host-report.txt");
    host::HostReport report;
    // Whether the host finished is judged by its report being parseable; the exit code only goes
    // into the message.
    try {
        report = host::parseHostReport(run.output);
    } catch (const host::HostReportError& error) {
        throw ToolFailure(std::string("the host program did not finish (exit ") + std::to_string(run.exitCode) +
                          "): " + error.what());
    }
    // A broken contract does not stop the run, so the pictures and the verdict still appear; the
    // last return turns it into exit code 1.
    for (const auto& violation : report.violations) {
        std::fprintf(stderr, "qbv-capture: host contract broken: %s\n", violation.c_str());
    }
    if (report.result != 0) {
        std::fprintf(stderr, "qbv-capture: the module failed: %s (result %d)\n",
                     report.message.empty() ? "(no message)" : report.message.c_str(), report.result);
        return 1;
    }

    std::printf("result:             0\n");
    std::printf("record:             %s\n", readText(folder / "native-result.json").c_str());
    std::printf("source.rgba:        %s\n", (folder / "source.rgba").string().c_str());
    std::printf("selection.mask:     %s\n", (folder / "selection.mask").string().c_str());
    std::printf("native-result.json: %s\n", (folder / "native-result.json").string().c_str());
    const auto width = static_cast<std::uint32_t>(report.width);
    const auto height = static_cast<std::uint32_t>(report.height);
    // The dimensions come from the host's report, so this throws when the raw files do not hold
    // that many pixels.
    const capture::CapturePictures pictures = capture::writeCapturePictures(folder, width, height);
    std::printf("source.png:         %s\n", pictures.source.string().c_str());
    std::printf("selection.png:      %s\n", pictures.selection.string().c_str());
    const double pixels = static_cast<double>(report.width) * static_cast<double>(report.height);
    // For example, 20,000,000 ns is 0.02 s, shown as 20.000 ms; 16,000,000 pixels in that time are
    // 800.0 megapixels/s. A time of zero prints 0.0 instead of dividing by it.
    const double seconds = static_cast<double>(report.moduleNanoseconds) / 1e9;
    std::printf("size:               %u x %u = %.0f pixels\n", width, height, pixels);
    std::printf("module time:        %.3f ms, %.1f megapixels/s\n", seconds * 1e3,
                seconds > 0 ? pixels / seconds / 1e6 : 0.0);
    std::printf("dirty flag after:   %d\n", report.dirty);

    const verify::CaptureVerdict verdict = verify::verifyCaptureFolder(folder);
    if (!verdict.consistent) {
        std::printf("verify:             not consistent\n");
        for (const auto& problem : verdict.problems) {
            std::printf("  %s\n", problem.c_str());
        }
        return 1;
    }
    std::printf("verify:             consistent\n");
    return report.contractsKept ? 0 : 1;
}

} // namespace

// Exit code 2 is kept for a bad command line; a capture that fails gives 1.
int main(int argc, char** argv) {
    capture::CaptureOptions options;
    try {
        options = capture::parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const capture::OptionError& error) {
        std::fprintf(stderr, "qbv-capture: %s (--help for the options)\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(capture::captureUsage, stdout);
        return 0;
    }
    try {
        // Catching here also makes sure the stack unwinds, so the temporary folder and an empty
        // capture folder are removed before the exit.
        return runCapture(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qbv-capture: %s\n", failure.what());
        return 1;
    }
}
