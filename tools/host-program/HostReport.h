// What the host program prints after a run, one "key=value" line each, for
// the front end to read back:
//
//   qbv-host-report=1
//   result=<the module's 16-bit result>
//   message=<the error string, escaped>   (empty when the module reported none)
//   dirty=<the record's dirty byte afterwards>
//   module_ns=<nanoseconds spent in the PluginMain call>
//   document_ns=<nanoseconds spent reading the document file>
//   srgb_profile=<the native colour engine's sRGB profile file, escaped>  (native build only)
//   srgb_profile_origin=wine|debian|other                                 (native build only)
//   width=<region width>  height=<region height>
//   contracts_kept=<1 when every host contract held and everything acquired was given back>
//   violation=<one line each, escaped>
//   strip=<the strip's number, from 1>          (runs in strips only)
//   report_end=1
//
// A run in strips prints one such report for each strip, in order, each as
// soon as its call returned.
// Escaping: a backslash becomes "\\", and any byte outside printable ASCII
// "\xNN", so that each value stays on its line.
//
// What the host program says of its own on its error stream (a command line
// it cannot take, a document it cannot read) is one line that begins with
// hostMessagePrefix.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostprogram {

// The first line of every report and its last.
inline constexpr char reportStartLine[] = "qbv-host-report=1";
inline constexpr char reportEndLine[] = "report_end=1";

// The start of each of the host program's own messages on its error stream.
inline constexpr char hostMessagePrefix[] = "qbv-host: ";

struct HostReport {
    std::int32_t result = 0;
    std::string message;
    std::int32_t dirty = 0;
    std::int64_t moduleNanoseconds = 0;
    std::int64_t documentNanoseconds = 0;
    // Natively: the file the colour engine converts into for the sRGB profile,
    // and where it comes from. Empty in the Windows build, whose engine is the system's.
    std::string srgbProfile;
    std::string srgbProfileOrigin;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool contractsKept = true;
    std::vector<std::string> violations;
    std::int64_t strip = 0; // in a run in strips, the strip's number from 1; else 0
};

class HostReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string formatHostReport(const HostReport& report);
// Throws HostReportError when `text` is not a complete report.
HostReport parseHostReport(const std::string& text);
// Every complete report in `text` (each up to its reportEndLine), in order:
// what a run in strips printed so far. Throws HostReportError for a complete
// report that is bad.
std::vector<HostReport> parseHostReports(const std::string& text);

} // namespace hostprogram
