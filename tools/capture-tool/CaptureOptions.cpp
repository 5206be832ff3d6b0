/*
 * Turns the command line into CaptureOptions by way of one table, which also supplies the help
 * text. parseCaptureOptions has the shared parser apply the rows to the options, then refuses
 * combinations that contradict each other, and last fills in the default sample. asksForJson walks
 * the same table by itself, so that it can answer even for arguments the parser would reject. A
 * row added to the table thus reaches the parser, the help and the --json scan together.
 */
#include "tools/capture-tool/CaptureOptions.h"

namespace capturetool {

namespace {

const char* const introduction =
    "usage: qbv-capture [IMAGE] [options]\n"
    "Captures IMAGE through the simulated host and the real module, as the host would,\n"
    "and writes source.rgba, selection.mask and native-result.json, with source.png and\n"
    "selection.png beside them and, last, capture-manifest.json (every file's size and\n"
    "checksum, by which qbv-verify checks the folder). It prints one line of what was\n"
    "captured where, with its verdict and the time it took (each step too with --verbose).\n"
    "With no arguments it captures the built-in RGB sample.\n"
    "\n";

// IMAGE is an operand and has no row in the table, so captureUsage adds this entry by hand ahead
// of the options.
const char* const imageHelp = "a PNG, JPEG or TIFF file, or - for standard input (RGB or CMYK TIFF, 8 bits); "
                              "grayscale and 16-bit files are "
                              "handed over as they are, and the module answers; an EXIF or TIFF orientation is "
                              "applied, as a viewer shows the image";

// The match is exact, so "RGB" is refused too. Sample::none cannot be asked for by name; it stays
// the mark of an option not given.
void setSample(CaptureOptions& options, const std::string& which) {
    if (which == "rgb") {
        options.sample = Sample::rgb;
    } else if (which == "cmyk") {
        options.sample = Sample::cmyk;
    } else {
        throw OptionError("--sample takes rgb or cmyk, not \"" + which + "\"");
    }
}

void setRegion(CaptureOptions& options, const std::string& text) {
    // The host program's parser has an error type of its own; it is turned into OptionError, the
    // one type parseCaptureOptions promises its callers, with the wording kept.
    try {
        options.region = hostprogram::parseRegion(text);
    } catch (const hostprogram::CommandLineError& error) {
        throw OptionError(error.what());
    }
}

// clang-format off
const OptionEntry optionTable[] = {
    {"--mask", nullptr, "FILE",
     "an 8-bit grayscale image of the same size: the document's selection",
     [](CaptureOptions& o, const std::string& v) { o.mask = v; }},
    {"--sample", nullptr, "rgb|cmyk",
     "a built-in sample instead of IMAGE (rgb: with transparency and a selection; cmyk: with an embedded CMYK "
     "profile)",
     setSample},
    {"--out", "-o", "DIR",
     "the folder for the capture, made with its parents when missing (default: a fresh folder under "
     "./captures/); an earlier capture's files in it are replaced",
     [](CaptureOptions& o, const std::string& v) {
         // An empty outputFolder means a fresh folder under ./captures/. Without this check, --out
         // "" (an unset shell variable, say) would quietly capture somewhere other than the caller
         // meant.
         if (v.empty()) throw OptionError("--out needs a folder");
         o.outputFolder = v;
     }},
    {"--wait", nullptr, nullptr,
     "wait for another run capturing into the --out folder to end, rather than refuse",
     [](CaptureOptions& o, const std::string&) { o.wait = true; }},
    {"--region", nullptr, "L,T,R,B",
     "left, top, right, bottom in pixels, right and bottom exclusive (default: the whole image)",
     setRegion},
    {"--saved", nullptr, nullptr,
     "the document counts as unchanged afterwards: 'pDty' false (default)",
     [](CaptureOptions& o, const std::string&) { o.dirty = false; }},
    {"--unsaved", nullptr, nullptr,
     "the document counts as changed afterwards: 'pDty' true",
     [](CaptureOptions& o, const std::string&) { o.dirty = true; }},
    {"--selection", nullptr, nullptr,
     "ask for the selection ('pSel' true; default when there is a mask)",
     [](CaptureOptions& o, const std::string&) { o.selection = SelectionChoice::wanted; }},
    {"--no-selection", nullptr, nullptr,
     "do not ask for it ('pSel' false; default when there is none)",
     [](CaptureOptions& o, const std::string&) { o.selection = SelectionChoice::notWanted; }},
    {"--no-pictures", nullptr, nullptr,
     "write no source.png and selection.png",
     [](CaptureOptions& o, const std::string&) { o.pictures = false; }},
    {"--native", nullptr, nullptr,
     "run the module linked into the native host program instead of QuillbrookvantixNative.8be under Wine",
     [](CaptureOptions& o, const std::string&) { o.native = true; }},
    {"--host-program", nullptr, "EXE",
     "the Windows host program (default: build/windows/qbv-host.exe); with --native, the native one (default: "
     "qbv-host beside this tool)",
     [](CaptureOptions& o, const std::string& v) { o.hostProgram = v; }},
    {"--module", nullptr, "FILE",
     "the module file to run under Wine, an installed QuillbrookvantixNative.8be say (default: the one beside the "
     "Windows host program); the report names it with its SHA-256. Not with --native",
     [](CaptureOptions& o, const std::string& v) {
         // Empty stands for the module beside the host program, so an empty value would pass for
         // the option not being given, here and in the check against --native.
         if (v.empty()) throw OptionError("--module needs a file");
         o.modulePath = v;
     }},
    {"--json", nullptr, nullptr,
     "print one JSON object on standard output at the end of the run, whatever its ending, and nothing else "
     "there (its fields: tools/README.md); errors still go to standard error",
     [](CaptureOptions& o, const std::string&) { o.json = true; }},
    {"--quiet", "-q", nullptr,
     "print nothing but errors",
     [](CaptureOptions& o, const std::string&) { o.quiet = true; }},
    {"--verbose", "-v", nullptr,
     "print each step as it ends, with its time, the files written and the module's figures, before the last "
     "line (by default only that line: what was captured where, its verdict and the time in all)",
     [](CaptureOptions& o, const std::string&) { o.verbose = true; }},
    toolcommon::helpOption<CaptureOptions>(),
    toolcommon::versionOption<CaptureOptions>(),
};
// clang-format on

} // namespace

// The span views a static array, so it stays valid for the whole run and callers may keep it.
std::span<const OptionEntry> captureOptionTable() {
    return optionTable;
}

std::string captureUsage() {
    std::string text = introduction;
    toolcommon::appendHelpEntry(text, "IMAGE", imageHelp);
    return text + toolcommon::optionsHelp(captureOptionTable());
}

// Nothing is thrown for unknown words or missing values. For "--out --json" the answer is false,
// because --json is the folder's name there; for "--bogus --json" it is true, so the error about
// --bogus can still be reported as JSON.
bool asksForJson(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") return false;
        if (word == "--json") return true;
        for (const OptionEntry& row : captureOptionTable()) {
            // An option whose value is the next word: that word is no option.
            if (row.argument != nullptr && (word == row.name || (row.alias != nullptr && word == row.alias))) {
                // Together with the loop's own increment this passes over the value. When the
                // option is the last word, the index merely runs past the end and the loop stops.
                ++i;
                break;
            }
        }
    }
    return false;
}

CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments) {
    CaptureOptions options;
    // The one word that is no option: the image ("-" alone is standard input).
    toolcommon::applyOptions(captureOptionTable(), arguments, options, {}, [&options](const std::string& word) {
        // The test is on what is already stored, so the message names the second image, the one in
        // excess.
        if (!options.image.empty()) throw OptionError("one image at a time: " + word);
        options.image = word;
    });
    // This pair is checked first: the --verbose check below can then name a single culprit, since
    // at most one of --json and --quiet is still set.
    if (options.json && options.quiet) {
        throw OptionError("--json already prints nothing but its object: give --json or --quiet, not both");
    }
    if (options.verbose && (options.json || options.quiet)) {
        throw OptionError(std::string("--verbose prints the lines that ") + (options.json ? "--json" : "--quiet") +
                          " leaves out: give one of them, not both");
    }
    // Standard input can be read through only once, so it cannot supply two files.
    if (options.image == "-" && options.mask == "-") {
        throw OptionError("standard input holds the image or the mask, not both");
    }
    if (!options.image.empty() && options.sample != Sample::none) {
        throw OptionError("give an image or --sample, not both");
    }
    // A mask has to match its image in size, and the samples bring their own contents. Only a
    // sample that was asked for is caught here, as the default is not filled in yet.
    if (options.sample != Sample::none && !options.mask.empty()) {
        throw OptionError("--mask goes with an image of your own, not with --sample");
    }
    if (options.native && !options.modulePath.empty()) {
        throw OptionError("--module goes with a run under Wine: with --native the module is linked into the host "
                          "program, which loads no module file");
    }
    // Comes after the checks above so that the default sample is not mistaken for a --sample the
    // user gave. With "--mask m.png" alone, sample is still none at the earlier check, and the
    // user is told that an image is needed rather than that --mask does not go with --sample.
    if (options.image.empty() && options.sample == Sample::none) {
        if (!options.mask.empty()) {
            throw OptionError("--mask needs an image");
        }
        // From here on exactly one of image and sample is set, so later code need not handle a run
        // without a source.
        options.sample = Sample::rgb;
    }
    return options;
}

} // namespace capturetool
