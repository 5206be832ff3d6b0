/*
 * Turns the host program's arguments into a HostCommandLine and back again. Single-value options
 * go through a table whose setters validate and store each value, while --strip, which takes two
 * values, is picked up by a separate handler. Once all words are read, the parser checks the rules
 * that span several options, such as strips excluding a single output directory. Errors found
 * along the way reach the caller as CommandLineError.
 */
#include "tools/host-program/HostCommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tools/common/OptionTable.h"

namespace hostprogram {
namespace {

// Accepts an optional sign followed by decimal digits only. The characters are checked by hand
// because strtoll would skip leading spaces and stop quietly at trailing text, reading "12px" as
// 12.
std::int32_t parseInt32(const std::string& text, const std::string& what) {
    if (text.empty()) {
        throw CommandLineError(what + " is empty");
    }
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A lone "-" or "+" has no digits, and the loop below would let it through.
    if (start == text.size()) {
        throw CommandLineError(what + " \"" + text + "\" is not a whole number");
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            throw CommandLineError(what + " \"" + text + "\" is not a whole number");
        }
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise be taken for this number's.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // "2147483648" fits a long long but not 32 bits, so the range is tested as well as errno.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw CommandLineError(what + " \"" + text + "\" is outside the 32-bit range");
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

toolcommon::Region parseRegion(const std::string& text) {
    // Starts with one empty part, and each comma opens another, so empty fields are kept: "1,2,,4"
    // has four parts and fails on an empty right, while "1,2,3,4," has five and fails on the
    // count.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 4) {
        throw CommandLineError("the region \"" + text + "\" is not four numbers LEFT,TOP,RIGHT,BOTTOM");
    }
    // Only the form and range of the numbers are checked here; a region whose right is less than
    // its left still parses.
    toolcommon::Region region;
    region.left = parseInt32(parts[0], "the region's left");
    region.top = parseInt32(parts[1], "the region's top");
    region.right = parseInt32(parts[2], "the region's right");
    region.bottom = parseInt32(parts[3], "the region's bottom");
    return region;
}

std::string formatRegion(const toolcommon::Region& region) {
    return std::to_string(region.left) + "," + std::to_string(region.top) + "," + std::to_string(region.right) + "," +
           std::to_string(region.bottom);
}

// Writes the words that parseArguments reads. Strips take precedence: when there are some, the
// single output directory and region are left out, since the parser refuses the mixture. The dirty
// and selection values are written even when they equal the defaults, and the help flag is not
// passed on.
std::vector<std::string> toArguments(const HostCommandLine& commandLine) {
    std::vector<std::string> arguments{commandLine.documentPath};
    if (commandLine.strips.empty()) {
        arguments.push_back("--out-encoded");
        arguments.push_back(commandLine.encodedOutputDirectory);
    }
    if (commandLine.region && commandLine.strips.empty()) {
        arguments.push_back("--region");
        arguments.push_back(formatRegion(*commandLine.region));
    }
    for (const auto& strip : commandLine.strips) {
        arguments.push_back("--strip");
        arguments.push_back(formatRegion(strip.region));
        arguments.push_back(strip.encodedOutputDirectory);
    }
    arguments.push_back("--dirty");
    arguments.push_back(commandLine.dirty ? "1" : "0");
    arguments.push_back("--selection");
    arguments.push_back(commandLine.selection == SelectionKey::yes  ? "yes"
                        : commandLine.selection == SelectionKey::no ? "no"
                                                                    : "absent");
    if (!commandLine.modulePath.empty()) {
        arguments.push_back("--module");
        arguments.push_back(commandLine.modulePath);
    }
    return arguments;
}

namespace {

using Row = toolcommon::OptionRow<HostCommandLine>;

// Accepts exactly "0" or "1"; other spellings such as "true" or "01" are errors.
void setDirty(HostCommandLine& line, const std::string& flag) {
    if (flag != "0" && flag != "1") {
        throw CommandLineError("--dirty takes 0 or 1, not \"" + flag + "\"");
    }
    line.dirty = flag == "1";
}

void setSelection(HostCommandLine& line, const std::string& flag) {
    if (flag == "yes") {
        line.selection = SelectionKey::yes;
    } else if (flag == "no") {
        line.selection = SelectionKey::no;
    } else if (flag == "absent") {
        line.selection = SelectionKey::absent;
    } else {
        throw CommandLineError("--selection takes yes, no or absent, not \"" + flag + "\"");
    }
}

// clang-format off
const Row optionTable[] = {
    {"--out-encoded", nullptr, "TEXT",
     "the output directory of one capture, percent-encoded UTF-8 as a script sends it in 'pDir'",
     [](HostCommandLine& o, const std::string& v) {
         // An empty directory is refused here because parseArguments takes an empty string to mean
         // that the option was not given.
         if (v.empty()) throw CommandLineError("--out-encoded needs a directory");
         o.encodedOutputDirectory = v;
     }},
    {"--region", nullptr, "L,T,R,B",
     "left, top, right, bottom in pixels, right and bottom exclusive (default: the whole document)",
     [](HostCommandLine& o, const std::string& v) { o.region = parseRegion(v); }},
    {"--dirty", nullptr, "0|1",
     "'pDty': whether the document counts as changed afterwards (default 0)",
     setDirty},
    {"--selection", nullptr, "yes|no|absent",
     "'pSel' true, false, or not sent (default yes)",
     setSelection},
    {"--module", nullptr, "PATH",
     "the Windows build's .8be to load (default: the one beside the program)",
     [](HostCommandLine& o, const std::string& v) { o.modulePath = v; }},
    toolcommon::helpOption<HostCommandLine>(),
    toolcommon::versionOption<HostCommandLine>(),
};
// clang-format on

// --strip L,T,R,B TEXT, of two values: one capture of a run in strips, given
// once for each strip, in order.
bool takeStrip(HostCommandLine& line, const std::vector<std::string>& words, std::size_t& i) {
    // Returning false with i untouched leaves the word to the other handlers.
    if (words[i] != "--strip") return false;
    // Both values must exist: with "--strip" at index 1, indexes 2 and 3 are needed, so at least
    // four words. They are taken as they stand, so a region starting with a minus sign,
    // "-10,0,5,5", is not mistaken for an option.
    if (i + 2 >= words.size()) {
        throw CommandLineError("--strip needs a region and an output directory");
    }
    StripRequest strip;
    strip.region = parseRegion(words[i + 1]);
    strip.encodedOutputDirectory = words[i + 2];
    line.strips.push_back(std::move(strip));
    // Leaves i on the last word used, the output directory, not on the one after it.
    i += 2;
    return true;
}

} // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const toolcommon::OptionRow<HostCommandLine>> hostOptionTable() {
    return optionTable;
}

std::string hostUsage() {
    std::string text = "usage: qbv-host DOCUMENT --out-encoded TEXT [--region L,T,R,B] [--dirty 0|1]\n"
                       "                [--selection yes|no|absent] [--module PATH]\n"
                       "       qbv-host DOCUMENT --strip L,T,R,B TEXT [--strip L,T,R,B TEXT ...] [--dirty 0|1]\n"
                       "                [--selection yes|no|absent] [--module PATH]\n"
                       "Runs one capture of DOCUMENT (a document file) through the simulated host and the\n"
                       "module and prints the host's report. With --strip, the document is read once and\n"
                       "captured once for each strip, in order, each into its own directory, with a report\n"
                       "for each; the first strip that fails ends the run.\n\n";
    // The document and --strip have no row in the option table, so their help entries are added by
    // hand before the generated ones.
    toolcommon::appendHelpEntry(text, "DOCUMENT", "the document file (-- before it when its name starts with -)");
    toolcommon::appendHelpEntry(text, "--strip L,T,R,B TEXT",
                                "one strip's region and its output directory, percent-encoded; given once for "
                                "each strip, in order, in place of --out-encoded and --region");
    return text + toolcommon::optionsHelp(hostOptionTable());
}

// Reads all the words first and checks the combination afterwards, so the order in which options
// are given does not matter for those checks.
HostCommandLine parseArguments(const std::vector<std::string>& arguments) {
    HostCommandLine commandLine;
    bool haveDocument = false;
    try {
        toolcommon::applyOptions(
            hostOptionTable(), arguments, commandLine,
            [&commandLine](const std::vector<std::string>& words, std::size_t& i) {
                return takeStrip(commandLine, words, i);
            },
            [&](const std::string& word) {
                // A separate flag, rather than a test for an empty path, so that an empty word
                // also counts as the document.
                if (haveDocument) throw CommandLineError("more than one document: " + word);
                commandLine.documentPath = word;
                haveDocument = true;
            });
    } catch (const toolcommon::OptionError& error) {
        throw CommandLineError(error.what());
    }
    // Must come before the checks below, or --help alone would fail for want of a document.
    if (commandLine.help) {
        return commandLine;
    }
    if (!haveDocument) {
        throw CommandLineError("no document file given");
    }
    const bool haveOutput = !commandLine.encodedOutputDirectory.empty();
    // Either kind of output is enough but not both: strips with --region or --out-encoded stop
    // here, and neither strips nor a directory stops at the last check.
    if (!commandLine.strips.empty() && (haveOutput || commandLine.region)) {
        throw CommandLineError("--strip takes the place of --out-encoded and --region: give one or the other");
    }
    if (!haveOutput && commandLine.strips.empty()) {
        throw CommandLineError("no output directory given (--out-encoded, or --strip)");
    }
    return commandLine;
}

} // namespace hostprogram
