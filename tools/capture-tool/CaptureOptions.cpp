#include "tools/capture-tool/CaptureOptions.h"

namespace capturetool {

const char* const captureUsage =
    "usage: qbv-capture [IMAGE] [options]\n"
    "Captures IMAGE through the simulated host and the real module, as the host would,\n"
    "and writes source.rgba, selection.mask and native-result.json, with source.png and\n"
    "selection.png beside them and, last, capture-manifest.json (every file's size and\n"
    "checksum, by which qbv-verify checks the folder), and prints the time of each step.\n"
    "With no arguments it captures the built-in RGB sample.\n"
    "\n"
    "  IMAGE               a PNG, JPEG or TIFF file (RGB or CMYK TIFF, 8 bits); grayscale and\n"
    "                      16-bit files are handed over as they are, and the module answers;\n"
    "                      an EXIF or TIFF orientation is applied, as a viewer shows the image\n"
    "  --mask FILE         an 8-bit grayscale image of the same size: the document's selection\n"
    "  --sample rgb|cmyk   a built-in sample instead of IMAGE (rgb: with transparency and a\n"
    "                      selection; cmyk: with an embedded CMYK profile)\n"
    "  --out DIR           an existing folder for the capture (default: a fresh folder\n"
    "                      under ./captures/); an earlier capture's files in it are replaced\n"
    "  --wait              wait for another run capturing into the --out folder to end,\n"
    "                      rather than refuse\n"
    "  --region L,T,R,B    left, top, right, bottom in pixels, right and bottom exclusive\n"
    "                      (default: the whole image)\n"
    "  --saved             the document counts as unchanged afterwards: 'pDty' false (default)\n"
    "  --unsaved           the document counts as changed afterwards: 'pDty' true\n"
    "  --selection         ask for the selection ('pSel' true; default when there is a mask)\n"
    "  --no-selection      do not ask for it ('pSel' false; default when there is none)\n"
    "  --no-pictures       write no source.png and selection.png\n"
    "  --native            run the module linked into the native host program instead of\n"
    "                      QuillbrookvantixNative.8be under Wine\n"
    "  --host-program EXE  the Windows host program (default: build/windows/qbv-host.exe)\n"
    "  --help              this text\n"
    "\n"
    "Exit 0 for a consistent capture; 1 when the image cannot be used, the module fails\n"
    "(its message and result code are printed) or the folder is not consistent; 2 for bad usage.\n";

CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments) {
    CaptureOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw OptionError(argument + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--mask") {
            options.mask = value();
        } else if (argument == "--sample") {
            const std::string& which = value();
            if (which == "rgb") {
                options.sample = Sample::rgb;
            } else if (which == "cmyk") {
                options.sample = Sample::cmyk;
            } else {
                throw OptionError("--sample takes rgb or cmyk, not \"" + which + "\"");
            }
        } else if (argument == "--out") {
            options.outputFolder = value();
            if (options.outputFolder.empty()) {
                throw OptionError("--out needs a folder");
            }
        } else if (argument == "--wait") {
            options.wait = true;
        } else if (argument == "--region") {
            try {
                options.region = hostprogram::parseRegion(value());
            } catch (const hostprogram::CommandLineError& error) {
                throw OptionError(error.what());
            }
        } else if (argument == "--saved") {
            options.dirty = false;
        } else if (argument == "--unsaved") {
            options.dirty = true;
        } else if (argument == "--selection") {
            options.selection = SelectionChoice::wanted;
        } else if (argument == "--no-selection") {
            options.selection = SelectionChoice::notWanted;
        } else if (argument == "--no-pictures") {
            options.pictures = false;
        } else if (argument == "--native") {
            options.native = true;
        } else if (argument == "--host-program") {
            options.hostProgram = value();
        } else if (argument.size() > 1 && argument[0] == '-') { // "-" alone is standard input
            throw OptionError("unknown option " + argument);
        } else if (options.image.empty()) {
            options.image = argument;
        } else {
            throw OptionError("one image at a time: " + argument);
        }
    }
    if (options.image == "-" && options.mask == "-") {
        throw OptionError("standard input holds the image or the mask, not both");
    }
    if (!options.image.empty() && options.sample != Sample::none) {
        throw OptionError("give an image or --sample, not both");
    }
    if (options.sample != Sample::none && !options.mask.empty()) {
        throw OptionError("--mask goes with an image of your own, not with --sample");
    }
    if (options.image.empty() && options.sample == Sample::none) {
        if (!options.mask.empty()) {
            throw OptionError("--mask needs an image");
        }
        options.sample = Sample::rgb;
    }
    return options;
}

} // namespace capturetool
