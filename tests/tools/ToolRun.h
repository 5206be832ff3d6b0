// Runs one of the tools as a person would, from a given folder, with its
// standard output and standard error kept apart.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder);

} // namespace tooltest
