// One run of the host program for a capture, and what the run gave: shared
// by the capture in one piece (main.cpp) and in strips (StripRun.h). How
// its attempts are run and end is HostRetry.h, what the user is told of them
// HostEndingText.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/capture-tool/RunProgram.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {

// The host program and how it runs: under Wine through its wrapper (the
// Windows host program, the module file beside it or --module's), or
// natively (the module linked in).
struct HostProgram {
    std::vector<std::string> command; // without the capture's arguments: wine-run and the program, or the program
    std::string program;              // the program itself, for the advice when it does not start
    bool underWine = true;
};

// One capture's run of the host program: the program, its folders, the
// document it is given, and what its endings and refusals are told with.
struct HostCall {
    HostProgram host;
    std::filesystem::path scratch; // its streams while it runs
    std::filesystem::path folder;  // where the capture is built (BuildFolder.h), where the log is written first
    std::filesystem::path output;  // the output folder, which keeps the log of a run without a report
    const document::ImageDocument& doc;
    std::filesystem::path image;   // the document's image file, for the advice under a refusal
    std::function<void()> keepLog; // moves the log from `folder` into `output`
};

// What a run of the host program gave: the command it ran, every attempt,
// and the reports of the last (one, or one a strip; none while it has not
// reported). Those before the last reported nothing and never called the
// module (HostRetry.h).
struct HostOutcome {
    std::vector<std::string> command;
    std::vector<ProgramResult> attempts;
    std::vector<hostprogram::HostReport> reports;
    [[nodiscard]] const ProgramResult& last() const { return attempts.back(); }
};

// The module's figures from its reports, for the capture's summary.
struct ModuleFigures {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t moduleNanoseconds = 0;   // all calls
    std::int64_t documentNanoseconds = 0; // the host program's read of the document file
    std::int32_t dirty = 0;
    std::size_t calls = 1;
    bool contractsKept = true;
    std::string srgbProfileLine; // empty when there is none to print
};

// Runs the host program with `arguments` for the capture, again where the
// module provably did not run (retryUntilReported), with a line that says
// so, and gives what it reported. When it reports nothing, keeps its log and
// throws RunEnded with its ending (a run in strips: hostEndedInStrips for a
// crash).
HostOutcome runHostForCapture(const HostCall& call, const std::vector<std::string>& arguments, bool inStrips);

// The file the host program's report stream goes to while it runs, which a
// run in strips watches; and its error stream's.
std::filesystem::path reportStreamFile(const HostCall& call);
std::filesystem::path errorStreamFile(const HostCall& call);

// A path of this machine as the host program is told it: as it is natively,
// as the module under Wine sees it otherwise.
std::string hostPath(const HostProgram& host, const std::filesystem::path& path);

// The output folder `folder` as the host program is told it: hostPath, percent-encoded.
std::string hostFolderName(const HostProgram& host, const std::filesystem::path& folder);

// The image as an error line names it first ("photo.png: ..."): its path, or
// "standard input".
std::string describeInput(const std::filesystem::path& image);

// The module's failure: where it happened (empty for a capture in one piece,
// else the strip), its message and result code, and what the message leaves
// out (`hint`); below it, where there is one, a line of cause and remedy for
// the document made of the call's image. The cause of a RunEnded.
std::string describeModuleFailure(const hostprogram::HostReport& report, const std::string& where,
                                  const std::string& hint, const HostCall& call);

// Each broken host contract of the report, a line on the error stream.
void printViolations(const hostprogram::HostReport& report);

// Where the native colour engine's sRGB profile came from, for a CMYK
// document that the module converts through its own profile.
std::string describeSrgbProfile(const hostprogram::HostReport& report);

} // namespace capturetool
