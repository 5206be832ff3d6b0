// Runs a program with its standard input from /dev/null (Wine needs that)
// and its standard output into a file; standard error passes through, or
// goes into a file of its own when one is given. The streams go to files,
// not pipes, so that a helper the program leaves running (a Wine server
// started on the way) cannot keep the caller waiting.
//
// The program runs in a process group of its own, which an interruption of
// this process kills (Interruption.h), and it is killed when the thread
// that ran it ends, so that it never runs on after this process is gone,
// SIGKILL included (a death signal, which an exec keeps and Wine's program
// is the same process as the one started).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace capturetool {

// How a program's run ended, what it wrote and how long it took.
struct ProgramResult {
    int exitCode = -1;  // the program's exit code, or -1 when a signal ended it
    int signal = 0;     // the signal that ended it, or 0
    std::string output; // everything it wrote to standard output
    std::string errors; // everything it wrote to standard error, when that went to a file
    double seconds = 0; // from its start to its end
};

struct ProgramStreams {
    std::filesystem::path output;                  // made new for its standard output (what is there goes first)
    std::filesystem::path errors;                  // made new for its standard error; empty: passed through
    std::vector<std::string> defaultEnvironment{}; // "NAME=value", each set only where NAME is not set already
};

// argv[0] is the program's path. Throws std::runtime_error when it cannot be started.
// Call it from the thread that outlives the program's run (the main thread).
ProgramResult runProgram(const std::vector<std::string>& argv, const ProgramStreams& streams);
ProgramResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

} // namespace capturetool
