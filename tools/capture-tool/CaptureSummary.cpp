/*
 * Builds the closing line from the facts alone: it opens no file and prints nothing. The region,
 * if one was asked, goes before the image's name; size, mode, strips and selection follow in
 * brackets, then the folder and the time. The word "consistent" is written whatever the facts say,
 * so the caller must have settled the verdict first.
 */
#include "tools/capture-tool/CaptureSummary.h"

#include <cstdio>

namespace capturetool {
namespace {

std::string named(const std::filesystem::path& file) {
    return file == "-" ? "standard input" : file.string();
}

std::string selectionPart(const CapturedFacts& facts) {
    // A mask path with no selection captured means one was given and turned down; an image's own
    // selection turned down reads just "no selection".
    if (!facts.selection) return facts.mask.empty() ? "no selection" : "no selection (--no-selection)";
    return facts.mask.empty() ? "its selection" : "selection from " + named(facts.mask);
}

} // namespace

std::string describeDuration(double seconds) {
    char text[32];
    if (seconds < 0.9995) { // what would print as "1000 ms" is "1.0 s"
        std::snprintf(text, sizeof text, "%.0f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    }
    return text;
}

std::string describeCapture(const CapturedFacts& facts, double seconds) {
    std::string what = named(facts.image);
    if (facts.region) {
        const toolcommon::Region& r = *facts.region;
        what = "region " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + " of " + what;
    }
    std::string shape = std::to_string(facts.width) + " x " + std::to_string(facts.height) + ", " + facts.mode;
    if (facts.strips > 0) shape += ", in " + std::to_string(facts.strips) + " strips";
    return "captured " + what + " (" + shape + ", " + selectionPart(facts) + ") into " + facts.folder.string() +
           ": consistent, " + describeDuration(seconds);
}

} // namespace capturetool
