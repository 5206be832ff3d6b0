// The command line of the host program, shared by the program that reads it
// and the front end that writes it, so that the two never disagree:
//
//   qbv-host DOCUMENT --out-encoded TEXT [--region L,T,R,B] [--dirty 0|1]
//            [--selection yes|no|absent] [--module PATH]
//
// TEXT is the output directory as a script sends it in 'pDir': UTF-8,
// percent-encoded (ASCII only, so it passes any code page unchanged). The
// region defaults to the whole document, --dirty to 0, --selection to yes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostprogram {

enum class SelectionKey { yes, no, absent }; // 'pSel' true, false, or not sent

struct CaptureRegionOption {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct HostCommandLine {
    std::string documentPath;
    std::string encodedOutputDirectory;
    std::optional<CaptureRegionOption> region; // none: the document's bounds
    bool dirty = false;
    SelectionKey selection = SelectionKey::yes;
    std::string modulePath; // Windows build: the .8be to load; empty for the one beside the program
};

class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "L,T,R,B" as four signed 32-bit integers. Throws CommandLineError.
CaptureRegionOption parseRegion(const std::string& text);

std::vector<std::string> toArguments(const HostCommandLine& commandLine);
// The arguments after the program name. Throws CommandLineError.
HostCommandLine parseArguments(const std::vector<std::string>& arguments);

} // namespace hostprogram
