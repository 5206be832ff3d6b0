// Runs a program with its standard input from /dev/null (Wine needs that)
// and its standard output into a file; standard error passes through. The
// output goes to a file, not a pipe, so that a helper the program leaves
// running (a Wine server started on the way) cannot keep the caller waiting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace capturetool {

struct ProgramRun {
    int exitCode = -1;   // the program's exit code, or -1 when it was killed by a signal
    std::string output;  // everything it wrote to standard output
};

// argv[0] is the program's path; `outputFile` is made anew to hold its
// standard output. Throws std::runtime_error when it cannot be started.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

} // namespace capturetool
