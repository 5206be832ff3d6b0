// The capture tool's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/common/OptionTable.h"
#include "tools/host-program/HostCommandLine.h"

namespace capturetool {

enum class Sample { none, rgb, cmyk };
enum class SelectionChoice { automatic, wanted, notWanted };

struct CaptureOptions {
    bool help = false;
    std::string image; // empty with a sample
    std::string mask;  // empty: no selection image
    Sample sample = Sample::none;
    std::string outputFolder; // empty: a fresh folder under ./captures/
    std::optional<toolcommon::Region> region;
    bool dirty = false; // --unsaved: the document counts as changed afterwards
    SelectionChoice selection = SelectionChoice::automatic;
    bool pictures = true;    // --no-pictures: no source.png and selection.png
    bool native = false;     // the native host program instead of the module under Wine
    std::string hostProgram; // the Windows host program; empty for the built-in path
    std::string modulePath;  // --module: the .8be the Windows host program loads; empty for the one beside it
    bool wait = false;       // --wait: wait for another run into the --out folder rather than refuse
    bool json = false;       // --json: one JSON object on standard output at the end, nothing else there
    bool quiet = false;      // --quiet: errors alone
    bool verbose = false;    // --verbose: every step's lines and figures before the last line
};

using OptionError = toolcommon::OptionError;

// One option of the command line: what the parser takes and what --help
// and tools/README.md say of it, in one row.
using OptionEntry = toolcommon::OptionRow<CaptureOptions>;

// Every option, in the order --help lists them.
std::span<const OptionEntry> captureOptionTable();

// The arguments after the program name; none means the RGB sample. Throws OptionError.
CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments);

// Whether `arguments` ask for --json, read as the parser reads them but
// without judging them, so that a bad command line gets its object too:
// --json among the options, not the value of one ("--mask --json") nor an
// operand after "--".
bool asksForJson(const std::vector<std::string>& arguments);

// The text of --help, built from the table, without its exit lines (which
// RunEnding.h's describeExitCodes gives).
std::string captureUsage();

} // namespace capturetool
