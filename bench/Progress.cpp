/*
 * Writes one stderr line per step in two halves, the announcement in begin and the duration in
 * end, with open_ telling whether a line still awaits its second half.
 */
#include "bench/Progress.h"

#include <cstdio>

#include "bench/RunEstimate.h"

ProgressSteps::~ProgressSteps() {
    if (open_) {
        std::fprintf(stderr, "failed\n");
    }
}

void ProgressSteps::begin(const std::string& what, double estimateSeconds) {
    if (open_) {
        end();
    }
    ++begun_;
    std::fprintf(stderr, "[%d/%d] %s (%s) ... ", begun_, total_, what.c_str(), roughDuration(estimateSeconds).c_str());
    std::fflush(stderr);
    started_ = std::chrono::steady_clock::now();
    open_ = true;
}

void ProgressSteps::end() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // One decimal below ten seconds, none from there: 8.34 gives 8.3 s, 104.2 gives 104 s.
    std::fprintf(stderr, seconds < 10 ? "%.1f s\n" : "%.0f s\n", seconds);
    open_ = false;
}
