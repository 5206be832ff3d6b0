/*
 * Prints the benchmark's result tables to standard output and judges the figures that have a
 * target. The capture, linear and loop tables format figures measured earlier into fixed-width
 * rows and pass each verdict through one shared TargetTally, whose returned word goes straight
 * into the row. The closing line reads that tally, so it has to be printed after the tables.
 */
#include "bench/Report.h"

#include <cstdio>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Counts in millions, unlike sizeName, which counts in units of 2^20: a side of 1024 is named 1 MP
// but is 1.048576 here, and the MP/s columns use this value.
double megapixels(std::uint64_t pixels) {
    return static_cast<double>(pixels) / 1e6;
}

// Both factors are widened before the multiplication, and the shift applies to the product: 4096 *
// 4096 is 16777216, and shifted right by 20 that is 16. A side below 1024 would be named 0 MP.
std::string sizeName(std::int32_t side) {
    return std::to_string(static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side) >> 20) + " MP";
}

// Returns the first match, or null when that case was not timed. The pointer goes into the
// caller's vector and holds only while that vector is unchanged.
const CaptureFigures* find(const std::vector<CaptureFigures>& figures, CaptureKind kind, std::int32_t side) {
    for (const CaptureFigures& f : figures) {
        if (f.kind == kind && f.side == side) {
            return &f;
        }
    }
    return nullptr;
}

std::string mib(const std::optional<std::uint64_t>& bytes) {
    if (!bytes) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(*bytes) / kMiB);
    return text;
}

// "7 x 3/3": seven pairs of timings, three runs in a row in each.
std::string timingsText(const SideBySideTiming& timing) {
    return std::to_string(timing.repetitions) + " x " + std::to_string(timing.subjectRuns) + "/" +
           std::to_string(timing.referenceRuns);
}

} // namespace

// The outer loop runs over the kinds, so the rows of one kind stand together with their sizes in
// the order they were timed, whatever order the vector mixes them in. Every row records a time
// target, and a memory target only if the probes ran.
void printCaptureTable(const std::vector<CaptureFigures>& figures, TargetTally& tally) {
    std::printf("\nCaptures: median wall time of one whole capture through PluginMain, and of its floor\n");
    std::printf("%-31s %5s %10s %10s  %-24s %9s %9s  %10s %9s  %-17s %12s\n", "case", "size", "module ms", "floor ms",
                "module/floor (target)", "MP/s", "floor MP/s", "memory MiB", "floor MiB", "memory (target)", "timings");
    for (const CaptureKind kind : kCaptureKinds) {
        for (const CaptureFigures& f : figures) {
            if (f.kind != kind) {
                continue;
            }
            const SideBySideTiming& t = f.timing;
            const std::string where = std::string(captureKindTitle(kind)) + " at " + sizeName(f.side);
            char ratioText[64];
            // The verdict uses the unrounded ratio, so 1.1004 is shown as 1.100 and still missed.
            // The record call both counts the target and supplies the word, so it must run exactly
            // once for each row.
            std::snprintf(ratioText, sizeof(ratioText), "%.3f (<= %.2f %s)", t.ratio, kFloorRatioTarget,
                          tally.record(t.ratio <= kFloorRatioTarget, where + ": time against the floor"));
            // At 1024 x 1024 this is 5 * 1048576 + 1048576 bytes, printed as 6.00 MiB; at 4096 x
            // 4096 it is 81.00 MiB.
            const std::uint64_t limit = kMemoryBytesPerPixel * f.pixels + kMemorySlack;
            char memoryText[64] = "not measured";
            // A probe that ran but gave no figure counts as a missed target, because the empty
            // optional fails the test before it is read. Without probes nothing is recorded, and
            // the total of targets is smaller.
            if (f.memoryMeasured) {
                std::snprintf(memoryText, sizeof(memoryText), "<= %.2f %s", static_cast<double>(limit) / kMiB,
                              tally.record(f.moduleMemory && *f.moduleMemory <= limit, where + ": memory"));
            }
            std::printf("%-31s %5s %10.2f %10.2f  %-24s %9.1f %9.1f  %10s %9s  %-17s %12s\n", captureKindTitle(kind),
                        sizeName(f.side).c_str(), t.subjectSeconds * 1e3, t.referenceSeconds * 1e3, ratioText,
                        megapixels(f.pixels) / t.subjectSeconds, megapixels(f.pixels) / t.referenceSeconds,
                        mib(f.moduleMemory).c_str(), mib(f.floorMemory).c_str(), memoryText, timingsText(t).c_str());
        }
    }
    std::printf("module/floor: the median of the ratios of the timings taken side by side; timings: how many\n"
                "pairs, and the captures in a row in each timing of the module and of the floor (each lasts at\n"
                "least %.0f ms)\n",
                kMinimumTimingSeconds * 1e3);
    std::printf("memory: growth of the process's peak resident memory over one capture, beyond the document the\n"
                "host holds, each in a fresh process; target 5 bytes a pixel + 1 MiB\n");
}

// Needs each kind at sides 1024 and 4096 in the same run. A kind that lacks either gets a row of
// dashes and records no target, so it counts neither as met nor as missed.
void printLinearTable(const std::vector<CaptureFigures>& figures, TargetTally& tally) {
    std::printf("\nLinear growth: time per pixel at 16 MP against 1 MP, the module's growth against the floor's\n");
    std::printf("%-31s %11s %11s %9s %10s  %-26s\n", "case", "ns/px 1 MP", "ns/px 16 MP", "16/1", "floor 16/1",
                "against floor's (target)");
    for (const CaptureKind kind : kCaptureKinds) {
        const CaptureFigures* small = find(figures, kind, 1024);
        const CaptureFigures* large = find(figures, kind, 4096);
        if (small == nullptr || large == nullptr) {
            std::printf("%-31s %11s %11s %9s %10s  %-26s\n", captureKindTitle(kind), "-", "-", "-", "-",
                        "not measured (needs 1 and 16 MP)");
            continue;
        }
        const auto perPixel = [](const CaptureFigures& f, double seconds) {
            return seconds / static_cast<double>(f.pixels);
        };
        const double smallPerPixel = perPixel(*small, small->timing.subjectSeconds);
        const double largePerPixel = perPixel(*large, large->timing.subjectSeconds);
        // This growth and the floor's come from the median times and are only shown; the verdict
        // rests on the paired ratios below, so dividing the two printed columns can give a
        // slightly different number.
        const double growth = largePerPixel / smallPerPixel;
        const double floorGrowth =
            perPixel(*large, large->timing.referenceSeconds) / perPixel(*small, small->timing.referenceSeconds);
        // The module's growth over the floor's, from the side-by-side ratios
        // that the capture table judges.
        const double relative = large->timing.ratio / small->timing.ratio;
        // With module/floor at 1.08 for 16 MP and 1.02 for 1 MP, the relative growth is 1.059,
        // which meets the 1.10 target.
        char relativeText[64];
        std::snprintf(relativeText, sizeof(relativeText), "%.3f (<= %.2f %s)", relative, kGrowthTarget,
                      tally.record(relative <= kGrowthTarget, std::string(captureKindTitle(kind)) +
                                                                  ": time per pixel, 16 MP against 1 MP, "
                                                                  "against the floor's"));
        std::printf("%-31s %11.2f %11.2f %9.3f %10.3f  %-26s\n", captureKindTitle(kind), smallPerPixel * 1e9,
                    largePerPixel * 1e9, growth, floorGrowth, relativeText);
    }
    std::printf("against floor's: module/floor at 16 MP over module/floor at 1 MP, the module's growth over the\n"
                "floor's in the same run\n");
}

// The captures are only looked up here, to set each loop's time against the module's time for the
// same kind and side. An empty loop list prints a note and records no targets.
void printLoopTable(const std::vector<LoopFigures>& loops, const std::vector<CaptureFigures>& captures,
                    TargetTally& tally) {
    std::printf("\nPixel loops alone (native build only), median time of a pass over the whole capture\n");
    if (loops.empty()) {
        std::printf("not measured in this build: the loops are inside the module file\n");
        return;
    }
    std::printf("%-50s %5s %9s  %-30s %9s  %-24s %10s %12s\n", "loop", "size", "loop ms", "reference", "ref ms",
                "loop/ref (target)", "of capture", "timings");
    for (const LoopFigures& l : loops) {
        const SideBySideTiming& t = l.timing;
        const CaptureFigures* capture = find(captures, l.capture, l.side);
        // Guards the division below. When the share is unknown it stays 0, so the test for small
        // loops must also ask shareKnown, or such a loop would lose its target.
        const bool shareKnown = capture != nullptr && capture->timing.subjectSeconds > 0;
        const double share = shareKnown ? t.subjectSeconds / capture->timing.subjectSeconds : 0;
        char ratioText[64];
        char shareText[32] = "-";
        if (shareKnown) {
            std::snprintf(shareText, sizeof(shareText), "%.2f %%", share * 100);
        }
        // A loop of 0.4 ms in a capture of 50 ms has a share of 0.80 %, under the 1 % limit, so
        // its ratio is shown but never reaches the tally.
        if (shareKnown && share < kLoopShareForTarget) {
            std::snprintf(ratioText, sizeof(ratioText), "%.3f (no target)", t.ratio);
        } else {
            std::snprintf(ratioText, sizeof(ratioText), "%.3f (<= %.2f %s)", t.ratio, kLoopTarget,
                          tally.record(t.ratio <= kLoopTarget, std::string(l.loop) + " at " + sizeName(l.side)));
        }
        std::printf("%-50s %5s %9.3f  %-30s %9.3f  %-24s %10s %12s\n", l.loop, sizeName(l.side).c_str(),
                    t.subjectSeconds * 1e3, l.reference, t.referenceSeconds * 1e3, ratioText, shareText,
                    timingsText(t).c_str());
    }
    std::printf("loop/ref: the median of the ratios of the timings taken side by side; of capture: the loop's\n"
                "time over the module's time for the capture that runs it at that size (alpha-lane: RGB; encode\n"
                "and decode: CMYK, profile way; shift: CMYK, host way); a loop under %.0f %% of it has no target;\n"
                "timings: how many pairs, and the passes in a row in each timing of the loop and of the reference\n",
                kLoopShareForTarget * 100);
}

// Lists the missed targets in the order the tables recorded them, then the count.
void printClosingLine(const char* build, const TargetTally& tally) {
    std::printf("\n");
    for (const std::string& missed : tally.missed()) {
        std::printf("missed: %s\n", missed.c_str());
    }
    std::printf("%s benchmark done: %d of %d targets met\n", build, tally.met(), tally.total());
}
