// The command line of the host program, shared by the program that reads it
// and the front end that writes it, so that the two never disagree:
//
//   qbv-host DOCUMENT --out-encoded TEXT [--region L,T,R,B] [--dirty 0|1]
//            [--selection yes|no|absent] [--module PATH]
//   qbv-host DOCUMENT --strip L,T,R,B TEXT [--strip L,T,R,B TEXT ...]
//            [--dirty 0|1] [--selection yes|no|absent] [--module PATH]
//
// TEXT is the output directory as a script sends it in 'pDir': UTF-8,
// percent-encoded (ASCII only, so it passes any code page unchanged). The
// region defaults to the whole document, --dirty to 0, --selection to yes.
// With --strip the document is read once and captured once for each strip,
// in the order given, each region into its own directory; the first strip
// that fails ends the run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/OptionTable.h"
#include "tools/common/Region.h"

namespace hostprogram {

enum class SelectionKey { yes, no, absent }; // 'pSel' true, false, or not sent

// One capture of a run in strips: its region and its output directory.
struct StripRequest {
    toolcommon::Region region;
    std::string encodedOutputDirectory;
};

struct HostCommandLine {
    std::string documentPath;
    std::string encodedOutputDirectory;
    std::optional<toolcommon::Region> region; // none: the document's bounds
    bool dirty = false;
    SelectionKey selection = SelectionKey::yes;
    std::vector<StripRequest> strips; // not empty: a run in strips, and the two above are unused
    std::string modulePath;           // Windows build: the .8be to load; empty for the one beside the program
    bool help = false;                // --help: print the usage; the rest is not required
};

class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "L,T,R,B" as four signed 32-bit integers. Throws CommandLineError.
toolcommon::Region parseRegion(const std::string& text);
// The same four numbers as text, "L,T,R,B".
std::string formatRegion(const toolcommon::Region& region);

std::vector<std::string> toArguments(const HostCommandLine& commandLine);
// The arguments after the program name, read through the option table
// (tools/common/OptionTable.h): --name=VALUE, "--" before a document whose
// name starts with '-', each option once but --strip. Throws CommandLineError.
HostCommandLine parseArguments(const std::vector<std::string>& arguments);

// The options, for --help (--strip, of two values, is read beside them).
std::span<const toolcommon::OptionRow<HostCommandLine>> hostOptionTable();
// The text of --help.
std::string hostUsage();

} // namespace hostprogram
