// qbv-capture beside the tools a person would reach for instead to get the
// RGBA bytes of an image: ImageMagick's convert, a Pillow script and vips,
// on the same files, in the same run, the runs of every command alternated.
// Each row prints the median time, the peak memory (MeasuredRun.h) and the
// ratio to each peer; each peer's bytes are compared with the tool's
// source.rgba, and the targets are printed with their verdicts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/TargetTally.h"
#include "bench/tool/BenchImages.h"

namespace toolbench {

struct PeerFile {
    std::string title; // "24 MP RGB JPEG"
    ImageKind kind{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path image;
};

struct PeerRunOptions {
    int repetitions = 3;
    bool wine = true; // also the tool under Wine
    std::filesystem::path work;
    std::vector<std::uint8_t> cmykProfile; // the one embedded in the CMYK TIFF
    bool judge = true;                     // the targets, which are set for the full-size files (--quick's are small)
};

// Measures and prints the rows of every file, then the growth from the
// smaller RGBA PNG to the larger one when both are there.
void comparePeers(const std::vector<PeerFile>& files, const PeerRunOptions& options, TargetTally& tally);

} // namespace toolbench
