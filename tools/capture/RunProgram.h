// Runs a program with its standard input from /dev/null (Wine needs that)
// and its standard output collected; standard error passes through.
#pragma once

#include <string>
#include <vector>

namespace qbv::capture {

struct ProgramRun {
    int exitCode = -1;   // the program's exit code, or -1 when it was killed by a signal
    std::string output;  // everything it wrote to standard output
};

// argv[0] is the program's path. Throws std::runtime_error when it cannot be started.
ProgramRun runProgram(const std::vector<std::string>& argv);

} // namespace qbv::capture
