#include "bench/Report.h"

#include <cstdio>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double megapixels(std::uint64_t pixels) {
    return static_cast<double>(pixels) / 1e6;
}

std::string sizeName(std::int32_t side) {
    return std::to_string(static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side) >> 20) + " MP";
}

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

} // namespace

const char* TargetTally::record(bool met, const std::string& what) {
    if (met) {
        ++met_;
        return "met";
    }
    missed_.push_back(what);
    return "MISSED";
}

void printCaptureTable(const std::vector<CaptureFigures>& figures, TargetTally& tally) {
    std::printf("\nCaptures: median wall time of one whole capture through PluginMain, and of its floor\n");
    std::printf("%-31s %5s %10s %10s  %-24s %9s %9s  %10s %9s  %-17s\n", "case", "size", "module ms", "floor ms",
                "module/floor (target)", "MP/s", "floor MP/s", "memory MiB", "floor MiB", "memory (target)");
    for (const CaptureKind kind : kCaptureKinds) {
        for (const CaptureFigures& f : figures) {
            if (f.kind != kind) {
                continue;
            }
            const double ratio = f.moduleSeconds / f.floorSeconds;
            const std::string where = std::string(captureKindTitle(kind)) + " at " + sizeName(f.side);
            char ratioText[64];
            std::snprintf(ratioText, sizeof(ratioText), "%.3f (<= %.2f %s)", ratio, kFloorRatioTarget,
                          tally.record(ratio <= kFloorRatioTarget, where + ": time against the floor"));
            const std::uint64_t limit = kMemoryBytesPerPixel * f.pixels + kMemorySlack;
            char memoryText[64] = "not measured";
            if (f.memoryMeasured) {
                std::snprintf(memoryText, sizeof(memoryText), "<= %.2f %s", static_cast<double>(limit) / kMiB,
                              tally.record(f.moduleMemory && *f.moduleMemory <= limit, where + ": memory"));
            }
            std::printf("%-31s %5s %10.2f %10.2f  %-24s %9.1f %9.1f  %10s %9s  %-17s\n", captureKindTitle(kind),
                        sizeName(f.side).c_str(), f.moduleSeconds * 1e3, f.floorSeconds * 1e3, ratioText,
                        megapixels(f.pixels) / f.moduleSeconds, megapixels(f.pixels) / f.floorSeconds,
                        mib(f.moduleMemory).c_str(), mib(f.floorMemory).c_str(), memoryText);
        }
    }
    std::printf("memory: growth of the process's peak resident memory over one capture, beyond the document the\n"
                "host holds, each in a fresh process; target 5 bytes a pixel + 1 MiB\n");
}

void printLinearTable(const std::vector<CaptureFigures>& figures, TargetTally& tally) {
    std::printf("\nLinear growth: time per pixel at 16 MP against 1 MP\n");
    std::printf("%-31s %12s %12s  %-24s %12s\n", "case", "ns/px 1 MP", "ns/px 16 MP", "16/1 (target)",
                "floor 16/1");
    for (const CaptureKind kind : kCaptureKinds) {
        const CaptureFigures* small = find(figures, kind, 1024);
        const CaptureFigures* large = find(figures, kind, 4096);
        if (small == nullptr || large == nullptr) {
            std::printf("%-31s %12s %12s  %-24s\n", captureKindTitle(kind), "-", "-",
                        "not measured (needs 1 and 16 MP)");
            continue;
        }
        const double smallPerPixel = small->moduleSeconds / static_cast<double>(small->pixels);
        const double largePerPixel = large->moduleSeconds / static_cast<double>(large->pixels);
        const double ratio = largePerPixel / smallPerPixel;
        const double floorRatio = (large->floorSeconds / static_cast<double>(large->pixels)) /
                                  (small->floorSeconds / static_cast<double>(small->pixels));
        char ratioText[64];
        std::snprintf(ratioText, sizeof(ratioText), "%.3f (<= %.2f %s)", ratio, kLinearTarget,
                      tally.record(ratio <= kLinearTarget,
                                   std::string(captureKindTitle(kind)) + ": time per pixel, 16 MP against 1 MP"));
        std::printf("%-31s %12.2f %12.2f  %-24s %12.3f\n", captureKindTitle(kind), smallPerPixel * 1e9,
                    largePerPixel * 1e9, ratioText, floorRatio);
    }
}

void printLoopTable(const std::vector<LoopFigures>& loops, TargetTally& tally) {
    std::printf("\nPixel loops alone (native build only), median of each pass over the whole capture\n");
    if (loops.empty()) {
        std::printf("not measured in this build: the loops are inside the module file\n");
        return;
    }
    std::printf("%-50s %5s %9s  %-28s %9s  %-24s\n", "loop", "size", "loop ms", "reference", "ref ms",
                "loop/ref (target)");
    for (const LoopFigures& l : loops) {
        const double ratio = l.loopSeconds / l.referenceSeconds;
        char ratioText[64];
        std::snprintf(ratioText, sizeof(ratioText), "%.3f (<= %.2f %s)", ratio, kLoopTarget,
                      tally.record(ratio <= kLoopTarget, std::string(l.loop) + " at " + sizeName(l.side)));
        std::printf("%-50s %5s %9.3f  %-28s %9.3f  %-24s\n", l.loop, sizeName(l.side).c_str(), l.loopSeconds * 1e3,
                    l.reference, l.referenceSeconds * 1e3, ratioText);
    }
}

void printClosingLine(const char* build, const TargetTally& tally) {
    std::printf("\n");
    for (const std::string& missed : tally.missed()) {
        std::printf("missed: %s\n", missed.c_str());
    }
    std::printf("%s benchmark done: %d of %d targets met\n", build, tally.met(), tally.total());
}
