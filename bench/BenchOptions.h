// The benchmark's command line.
//
//   qbv-bench [--quick] [--repetitions N] [--sizes 1,4,16] [--cases rgb,cmyk-host,cmyk-profile]
//             [--no-memory] [--directory DIR] [--cmyk-profile FILE]
//
// --quick: the smallest size (1 megapixel) only, two repetitions: a smoke run.
// --repetitions: the least number of pairs of timings of each case (7 unless
// given); short cases get more, so that their timings last 3 s in all.
// --sizes: megapixels of the square documents, from 1 (1024 x 1024), 4 and 16 (4096 x 4096).
// --cases: which capture cases (all three unless given); --no-memory leaves
// out the memory measurement (for profiling the timed runs alone).
// --directory: where the captures write (default /dev/shm, under Wine Z:/dev/shm).
// --cmyk-profile: the CMYK profile embedded for the profile way.
// The memory of one capture is measured in a child process of this program,
// started with --probe-memory KIND SIDE module|floor RESULT-FILE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/CaptureKind.h"

enum class Runner { module, floor };

struct MemoryProbeRequest {
    CaptureKind kind = CaptureKind::rgb;
    std::int32_t side = 0;
    Runner runner = Runner::module;
    std::string resultFile;
};

struct BenchOptions {
    bool quick = false;
    int repetitions = 7;
    std::vector<std::int32_t> sides{1024, 2048, 4096};
    std::vector<CaptureKind> kinds{kCaptureKinds.begin(), kCaptureKinds.end()};
    bool measureMemory = true;
    std::string directory;   // empty: the default place
    std::string cmykProfile; // empty: the default profile
    std::optional<MemoryProbeRequest> probe;
};

// Throws std::invalid_argument with the reason for a bad command line.
BenchOptions parseBenchOptions(int argc, char** argv);

const char* benchUsage();

// The CMYK profile that the profile way embeds unless the command line names one.
std::string defaultCmykProfile();
