/*
 * Runs the capture program once, times it from outside, and reads the time of each step from the
 * text it prints. Parsing depends on the exact labels at the start of lines, so a changed label
 * there has to be changed here too. Figures are printed in milliseconds and kept in seconds.
 */
#include "bench/tool/ToolRuns.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tools/capture-tool/RunProgram.h"

namespace toolbench {
namespace {

// The milliseconds after `label` at the start of a line of `output`, in seconds.
double millisecondsAfter(const std::string& output, const std::string& label) {
    // The newline ties the label to the start of a line, so the same words further along a line do
    // not match. The first matching line counts.
    const std::size_t at = output.find("\n" + label);
    if (at == std::string::npos) {
        throw std::runtime_error("qbv-capture printed no \"" + label + "\" line");
    }
    const char* number = output.c_str() + at + 1 + label.size();
    char* end = nullptr;
    const double value = std::strtod(number, &end);
    // An unmoved end pointer means that no number was read, which tells a missing figure from a
    // real 0.
    if (end == number) {
        throw std::runtime_error("qbv-capture printed no figure after \"" + label + "\"");
    }
    return value / 1e3;
}

} // namespace

ToolTimes parseToolTimes(const std::string& printed) {
    // The added newline lets the very first printed line match as well.
    const std::string output = "\n" + printed;
    ToolTimes times;
    times.decode = millisecondsAfter(output, "time decode:");
    times.document = millisecondsAfter(output, "time document:");
    times.hostAndModule = millisecondsAfter(output, "time host, module:");
    times.module = millisecondsAfter(output, "module time:");
    // Pictures stay 0 only when the tool says that none were made; without that line a missing
    // figure still throws.
    if (output.find("\ntime pictures:      none made") == std::string::npos) {
        times.pictures = millisecondsAfter(output, "time pictures:");
    }
    if (output.find("\ntime join:") != std::string::npos) {
        times.join = millisecondsAfter(output, "time join:");
    }
    times.verify = millisecondsAfter(output, "time verify:");
    return times;
}

ToolTimes runCaptureTool(const std::string& captureProgram, const std::vector<std::string>& arguments,
                         const std::filesystem::path& outputFile) {
    // Every step's time is among the lines of --verbose.
    std::vector<std::string> argv{captureProgram, "--verbose"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto start = std::chrono::steady_clock::now();
    const capturetool::ProgramResult run = capturetool::runProgram(argv, outputFile);
    // Read before the exit check and the parsing, so neither adds to the command's time.
    const double command = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked before parsing, so that a failed run is reported with its own output rather than as
    // a missing line.
    if (run.exitCode != 0) {
        throw std::runtime_error("qbv-capture exited with " + std::to_string(run.exitCode) + ":\n" + run.output);
    }
    ToolTimes times = parseToolTimes(run.output);
    times.command = command;
    return times;
}

} // namespace toolbench
