// Runs one of the tools as a person would, from a given folder, with its
// standard output and standard error kept apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"

namespace tooltest {

struct ToolRun {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, or 0
    std::string out;
    std::string err;
};

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder);

// A tool started and not yet waited for, for a test that acts while it
// runs: its streams can be read as they grow.
class StartedTool {
public:
    // `environment`: "NAME=value" entries for the tool alone, after this process's own.
    StartedTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder,
                const std::vector<std::string>& environment = {});
    // Kills it and waits, when the test did not wait for it.
    ~StartedTool();
    StartedTool(const StartedTool&) = delete;
    StartedTool& operator=(const StartedTool&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Its standard error, and output, so far.
    [[nodiscard]] std::string errorsSoFar() const;
    [[nodiscard]] std::string outputSoFar() const;
    // Waits until one of its streams holds `text` (when not empty), or
    // `file` exists (when not empty), for at most `limit`; false when
    // neither came (or it ended).
    bool waitFor(const std::string& text, const std::filesystem::path& file, std::chrono::seconds limit) const;
    void signal(int number) const;
    // Waits for it to end.
    ToolRun finish();

private:
    TempDirectory streams_;
    pid_t pid_ = -1;
};

} // namespace tooltest
