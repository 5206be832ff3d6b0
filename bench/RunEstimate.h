// How long a benchmark run takes, roughly, said before it starts and before
// each step, so that a run of minutes (the 16 MP profile-way case alone
// takes more than one) is never a silence. The figures are this machine's typical
// costs (15-core AMD EPYC; bench/README.md has two runs' tables): a guide,
// not a measurement.
#pragma once

#include <cstdint>
#include <string>

#include "bench/BenchOptions.h"
#include "bench/CaptureKind.h"

// One capture case: making the document, the untimed runs and the check,
// and the timings of module and floor.
double estimateCaptureSeconds(CaptureKind kind, std::int32_t side, int repetitions);
// The memory of one case: a child process each for the module and the floor.
double estimateMemorySeconds(CaptureKind kind, std::int32_t side);
// The four pixel loops at one size (native build only).
double estimateLoopsSeconds(std::int32_t side, int repetitions);
// The whole run that `options` asks for.
double estimateRunSeconds(const BenchOptions& options);

// "about 40 s", "about 9 min".
std::string roughDuration(double seconds);
