// The benchmark's tables: each figure with its target beside it, and the
// closing line that counts the targets met.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/CaptureKind.h"
#include "bench/PixelLoops.h"
#include "bench/SideBySide.h"
#include "bench/TargetTally.h"

struct CaptureFigures {
    CaptureKind kind = CaptureKind::rgb;
    std::int32_t side = 0;
    std::uint64_t pixels = 0;
    SideBySideTiming timing;                   // the module's captures beside the floor's
    bool memoryMeasured = false;               // the probes ran (a failed probe leaves its figure empty)
    std::optional<std::uint64_t> moduleMemory; // peak growth over one capture, bytes
    std::optional<std::uint64_t> floorMemory;
};

inline constexpr double kFloorRatioTarget = 1.10; // capture time / floor time
// The growth of the time per pixel from 1 to 16 MP, against the floor's own
// growth in the same run: the floor grows too (fresh buffers fault their
// pages in, nothing fits in the cache), and by more from run to run than a
// fixed bound leaves room for.
inline constexpr double kGrowthTarget = 1.10; // module's 16/1 ratio / the floor's
inline constexpr double kLoopTarget = 2.00;   // pixel loop / its reference
// A pixel loop that takes less than this part of its capture's time is shown
// without a target: no user feels it, however it compares.
inline constexpr double kLoopShareForTarget = 0.01;
inline constexpr std::uint64_t kMemoryBytesPerPixel = 5;
inline constexpr std::uint64_t kMemorySlack = 1u << 20;

void printCaptureTable(const std::vector<CaptureFigures>& figures, TargetTally& tally);
void printLinearTable(const std::vector<CaptureFigures>& figures, TargetTally& tally);
// `captures` gives each loop's share of its capture's time at the same size;
// a loop whose capture was not timed in the run keeps its target.
void printLoopTable(const std::vector<LoopFigures>& loops, const std::vector<CaptureFigures>& captures,
                    TargetTally& tally);
void printClosingLine(const char* build, const TargetTally& tally);
