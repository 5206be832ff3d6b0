// One run of the host program for a capture, and what the run gave: shared
// by the capture in one piece (main.cpp) and in strips (StripRun.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostOutcome.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {

// How the host program runs for this capture: its command without the
// capture's own arguments, and what its endings and refusals are told with.
struct HostProgramCall {
    std::vector<std::string> command;
    std::string hostProgram; // the program itself, for the advice when it does not start
    bool native = false;
    std::filesystem::path scratch; // its streams while it runs
    std::filesystem::path folder;  // where the capture is built (BuildFolder.h), where the log is written first
    std::filesystem::path output;  // the output folder, which keeps the log of a run without a report
    const document::ImageDocument& doc;
    std::filesystem::path image;   // the document's image file, for the advice under a refusal
    std::function<void()> keepLog; // moves the log from `folder` into `output`
};

// What the run of the host program gave, for the lines after it.
struct ModuleRun {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t moduleNanoseconds = 0;   // all calls
    std::int64_t documentNanoseconds = 0; // the host program's read of the document file
    std::int32_t dirty = 0;
    std::size_t calls = 1;
    bool contractsKept = true;
    std::string srgbProfileLine;             // empty when there is none to print
    std::optional<CapturePictures> pictures; // made with the capture (in strips)
};

// Runs the host program with `arguments` (again where the module provably
// did not run, and says so) and gives what it reported. When it reports
// nothing, keeps its log and throws RunEnded with its ending (a run in
// strips: hostEndedInStrips for a crash).
HostProgramRun runHost(const HostProgramCall& call, const std::vector<std::string>& arguments, bool inStrips);

// The host program's invocation for `call`'s run with `command`.
HostInvocation invocationOf(const HostProgramCall& call, const std::vector<std::string>& command);

// The image as an error line names it first ("photo.png: ..."): its path, or
// "standard input".
std::string describeInput(const std::filesystem::path& image);

// The module's failure: where it happened (empty for a capture in one piece,
// else the strip), its message and result code, and what the message leaves
// out (`hint`); below it, where there is one, a line of cause and remedy for
// the document made of the call's image. The cause of a RunEnded.
std::string describeModuleFailure(const hostprogram::HostReport& report, const std::string& where,
                                  const std::string& hint, const HostProgramCall& call);

// Each broken host contract of the report, a line on the error stream.
void printViolations(const hostprogram::HostReport& report);

// Where the native colour engine's sRGB profile came from, for a CMYK
// document that the module converts through its own profile.
std::string describeSrgbProfile(const hostprogram::HostReport& report);

// The output folder as the host program is told it: as it is natively, as
// the module under Wine sees a path of this machine otherwise.
std::string hostFolderName(const HostProgramCall& call, const std::filesystem::path& folder);

} // namespace capturetool
