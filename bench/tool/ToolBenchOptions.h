// qbv-bench-tool's command line, one table of options (ToolBenchOptions.cpp)
// that the parser and --help share. The options of qbv-bench that mean
// nothing here (--cases, --no-memory) are taken and ignored, so that
// scripts/bench can pass one command line to both.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/common/OptionTable.h"

struct ToolBenchOptions {
    bool help = false;
    int repetitions = 3;
    std::vector<std::uint32_t> sides{1024, 2048, 4096};
    std::string directory = "/dev/shm";
    std::string cmykProfile;
    bool nativeOnly = false;
    bool large = true;      // the 100-megapixel case
    bool sizedCases = true; // the cases of --sizes
    bool peers = true;      // the rows beside ImageMagick, Pillow and vips
    bool largeTable = true; // the 100-megapixel case beside its floor (--large, not --peers only)
    bool quick = false;
    // Which of the above the command line gave (--quick sets only the others).
    bool sizesGiven = false;
    bool repetitionsGiven = false;
    bool largeGiven = false;
    bool peersOnly = false;
};

// The side of the large case: 10000 x 10000, 100,000,000 pixels.
inline constexpr std::uint32_t kLargeSide = 10000;

// Every option, in the order --help lists them.
std::span<const toolcommon::OptionRow<ToolBenchOptions>> toolBenchOptionTable();

// Read as qbv-bench reads the options both take (bench/OptionValues.h):
// --quick gives its size and repetitions only where the line gives none.
// Throws toolcommon::OptionError.
ToolBenchOptions parseToolBenchOptions(int argc, char** argv);

// The text of --help, built from the table.
std::string toolBenchUsage();
