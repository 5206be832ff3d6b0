// One run of a command, timed from outside and its memory followed while it
// runs: every 5 ms the resident memory of the command and of every process
// it started (each one's RssAnon + RssFile from /proc, summed), plus the
// bytes held by the files of its scratch folders in tmpfs (memory, though no
// process maps them): a folder whose name starts with the given prefix,
// found through a file that a process of the run holds open, is counted
// from then on for as long as it exists. The peak of those sums is the run's
// peak memory. Shared memory mapped by a process (RssShmem) is left out of
// the sums, so that a tmpfs file both mapped and counted in its folder is
// not counted twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace toolbench {

struct MeasuredRun {
    double seconds = 0;          // start to exit
    std::uint64_t peakBytes = 0; // the largest sum sampled
    std::string output;          // its standard output
};

struct MeasuredCommand {
    std::vector<std::string> argv;        // argv[0] is the program's path
    std::vector<std::string> environment; // "NAME=value", set over this process's environment
    std::string scratchPrefix;            // empty: none; "qbv-capture-" for the tool's scratch folders
    std::filesystem::path outputFile;     // its standard output
    std::filesystem::path errorsFile;     // its standard error
};

// Runs the command with its standard input from /dev/null. Throws
// std::runtime_error when it cannot be started or does not exit with 0 (the
// message holds the end of its error stream).
MeasuredRun runMeasured(const MeasuredCommand& command);

} // namespace toolbench
