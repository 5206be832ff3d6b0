#include "bench/RunEstimate.h"

#include <algorithm>
#include <cmath>

#include "bench/PixelLoops.h"
#include "bench/SideBySide.h"

namespace {

// One capture of the module or its floor, a pixel; the two are within a few
// per cent of each other, natively and under Wine alike.
double captureSecondsPerPixel(CaptureKind kind) {
    switch (kind) {
    case CaptureKind::rgb: return 8e-9;
    case CaptureKind::cmykHostWay: return 14e-9;
    case CaptureKind::cmykProfileWay: return 280e-9;
    }
    return 280e-9;
}

// Making the document and checking the module's files, a pixel; the profile
// way also encodes every colour for its floor.
double setupSecondsPerPixel(CaptureKind kind) {
    return kind == CaptureKind::cmykProfileWay ? 30e-9 : 15e-9;
}

// The timings of a pair of runs that take `pairSeconds`: at least
// `repetitions` pairs, at least kMinimumCaseSeconds in all, each timing at
// least kMinimumTimingSeconds.
double timingSeconds(double pairSeconds, int repetitions) {
    const double pair = std::max(pairSeconds, 2 * kMinimumTimingSeconds);
    // Runs shorter than a timing are first counted out, a few timings' worth.
    const double counting = pairSeconds < 2 * kMinimumTimingSeconds ? 4 * kMinimumTimingSeconds : 0;
    return std::max(repetitions * pair, kMinimumCaseSeconds) + counting;
}

double pixelsOf(std::int32_t side) {
    return static_cast<double>(side) * static_cast<double>(side);
}

} // namespace

double estimateCaptureSeconds(CaptureKind kind, std::int32_t side, int repetitions) {
    const double capture = captureSecondsPerPixel(kind) * pixelsOf(side);
    return setupSecondsPerPixel(kind) * pixelsOf(side) + 2 * capture + timingSeconds(2 * capture, repetitions);
}

double estimateMemorySeconds(CaptureKind kind, std::int32_t side) {
    constexpr double kProcessStart = 0.05; // natively and, with its server up, under Wine
    return 2 * (kProcessStart + (setupSecondsPerPixel(kind) + captureSecondsPerPixel(kind)) * pixelsOf(side));
}

double estimateLoopsSeconds(std::int32_t side, int repetitions) {
    // A pass of a loop or its reference over the pixels, about 1 ns a pixel.
    const double pass = 1e-9 * pixelsOf(side);
    constexpr double kPatternSecondsPerPixel = 5e-9; // filling the pixels first
    return kPatternSecondsPerPixel * pixelsOf(side) + 4 * timingSeconds(2 * pass, repetitions);
}

double estimateRunSeconds(const BenchOptions& options) {
    double total = 0;
    for (const std::int32_t side : options.sides) {
        for (const CaptureKind kind : options.kinds) {
            total += estimateCaptureSeconds(kind, side, options.repetitions);
            if (options.measureMemory) {
                total += estimateMemorySeconds(kind, side);
            }
        }
        if (kTimesPixelLoops) {
            total += estimateLoopsSeconds(side, options.repetitions);
        }
    }
    return total;
}

std::string roughDuration(double seconds) {
    if (seconds < 90) {
        return "about " + std::to_string(std::max(1, static_cast<int>(std::lround(seconds)))) + " s";
    }
    return "about " + std::to_string(static_cast<int>(std::lround(seconds / 60))) + " min";
}
