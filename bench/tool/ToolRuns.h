// One run of qbv-capture as a person types it, timed from start to exit,
// and the time of each step as the tool itself prints it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace toolbench {

struct ToolTimes {
    double command = 0; // the whole command, start to exit, in seconds
    double decode = 0;  // the tool's own figures, in seconds
    double document = 0;
    double hostAndModule = 0;
    double module = 0;   // the module's PluginMain call alone
    double pictures = 0; // 0 with --no-pictures
    double join = 0;     // a capture in strips only
    double verify = 0;
};

// The step times qbv-capture printed (command left 0). Throws
// std::runtime_error when a step's line is missing.
ToolTimes parseToolTimes(const std::string& printed);

// Runs `captureProgram` with `arguments`; its output goes to `outputFile`.
// Throws std::runtime_error when the run fails or prints no step times.
ToolTimes runCaptureTool(const std::string& captureProgram, const std::vector<std::string>& arguments,
                         const std::filesystem::path& outputFile);

} // namespace toolbench
