// The benchmark's command line: its options, their help and what they set
// are one table (BenchOptions.cpp), which --help prints. The options of
// qbv-bench-tool that mean nothing here (--native-only, --large, --peers)
// are taken and ignored, so that scripts/bench can pass one command line
// to both.
// The memory of one capture is measured in a child process of this program,
// started with --probe-memory KIND SIDE module|floor RESULT-FILE.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/CaptureKind.h"
#include "tools/common/OptionTable.h"

enum class Runner { module, floor };

struct MemoryProbeRequest {
    CaptureKind kind = CaptureKind::rgb;
    std::int32_t side = 0;
    Runner runner = Runner::module;
    std::string resultFile;
};

struct BenchOptions {
    bool help = false;
    bool quick = false;
    int repetitions = 7;
    std::vector<std::int32_t> sides{1024, 2048, 4096};
    std::vector<CaptureKind> kinds{kCaptureKinds.begin(), kCaptureKinds.end()};
    bool measureMemory = true;
    std::string directory;   // empty: the default place
    std::string cmykProfile; // empty: the default profile
    std::optional<MemoryProbeRequest> probe;
    // Which of the above the command line gave (--quick sets only the others).
    bool sizesGiven = false;
    bool repetitionsGiven = false;
};

// Every option but the internal --probe-memory, in the order --help lists them.
std::span<const toolcommon::OptionRow<BenchOptions>> benchOptionTable();

// Throws toolcommon::OptionError with the reason for a bad command line.
BenchOptions parseBenchOptions(int argc, char** argv);

// The text of --help, built from the table.
std::string benchUsage();

// The CMYK profile that the profile way embeds unless the command line names one.
std::string defaultCmykProfile();
