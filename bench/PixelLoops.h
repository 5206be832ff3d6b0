// The module's own pixel loops, each timed alone over a whole capture's
// pixels in the module's chunks, beside a reference that reads and writes
// the same bytes in the same chunks without the loop's arithmetic. Native
// build only: in the Windows build the loops are inside the .8be and cannot
// be called alone.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/CaptureKind.h"
#include "bench/SideBySide.h"

struct LoopFigures {
    const char* loop;      // the module's loop
    const char* reference; // what it is compared with
    CaptureKind capture;   // the capture whose time the loop is part of (the shortest one that runs it)
    std::int32_t side = 0;
    std::uint64_t pixels = 0;
    SideBySideTiming timing; // a run is one pass over the whole capture
};

// Whether this build times the loops (timePixelLoops exists natively only).
#if defined(_WIN32)
inline constexpr bool kTimesPixelLoops = false; // they are inside the module file
#else
inline constexpr bool kTimesPixelLoops = true;
#endif

// Times each loop beside its reference (after one untimed pass of each) over
// a side x side capture, in at least `repetitions` pairs of timings.
std::vector<LoopFigures> timePixelLoops(std::int32_t side, int repetitions);
