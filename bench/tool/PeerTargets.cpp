/*
 * Judges one file's measured row against a fixed table of limits and prints a line for each target
 * it can judge. For each table entry that fits the file, it finds the tool's command, picks the
 * figure to divide by, and compares the quotient with the limit. The verdict goes through the
 * shared tally, which also gathers the targets missed. A measurement that is absent leaves its
 * target out of the tally, so it counts neither as met nor as missed.
 */
#include "bench/tool/PeerTargets.h"

#include <cstdio>
#include <string>

#include "bench/Statistics.h"

namespace toolbench {
namespace {

enum class Files { photos, cmyk, every, large }; // photos: the JPEG and the PNGs; large: 100 MP or more

enum class Against {
    fasterPeer,  // the faster of convert and Pillow among those that gave the tool's bytes
    engine,      // the colour engine's own time for the file's pixels
    native,      // the same command of the native build
    bytesAPixel, // the command's peak memory over the file's pixels
};

// One row is one target, judged and printed in table order. The limit is inclusive, and its unit
// follows `against`: a ratio of times, or bytes a pixel for bytesAPixel.
struct PeerTarget {
    Files files;
    bool native; // the tool's command judged
    bool pictures;
    Against against;
    double limit;
};

// clang-format off
constexpr PeerTarget kPeerTargets[] = {
    {Files::photos, true,  false, Against::fasterPeer,  1.00},
    {Files::photos, true,  true,  Against::fasterPeer,  1.50},
    {Files::cmyk,   true,  false, Against::engine,      1.05},
    {Files::every,  false, false, Against::native,      1.15},
    {Files::every,  false, true,  Against::native,      1.15},
    {Files::large,  true,  false, Against::bytesAPixel, 6.00},
    {Files::large,  true,  true,  Against::bytesAPixel, 6.00},
    {Files::large,  false, false, Against::bytesAPixel, 6.00},
    {Files::large,  false, true,  Against::bytesAPixel, 6.00},
};
// clang-format on

bool applies(Files files, const FileRow& row) {
    switch (files) {
    case Files::photos: return row.file->kind != ImageKind::cmykTiff;
    case Files::cmyk: return row.file->kind == ImageKind::cmykTiff;
    case Files::every: return true;
    case Files::large: break;
    }
    // The bound is inclusive because a 10000 x 10000 file has exactly 1e8 pixels and has to count
    // as large.
    return row.pixels() >= 1e8;
}

// What a target's figure is divided by, and its name in the printed line.
struct Reference {
    double value = 0;
    std::string name;    // "Pillow (295 ms)"
    std::string briefly; // "Pillow", in the list of the targets missed
};

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1e3);
    return text;
}

std::optional<Reference> fasterPeer(const FileRow& row) {
    std::optional<Reference> fastest;
    for (const Peer peer : {Peer::convert, Peer::pillow}) {
        const RowCommand* command = row.peer(peer);
        // A peer whose bytes differ did other work, so it is passed over even when it is quicker.
        // The strict comparison keeps convert on a tie. With both giving the same bytes, convert
        // at 300 ms and Pillow at 295 ms, Pillow becomes the reference.
        if (command != nullptr && command->bytes == "same" && (!fastest || command->medianSeconds() < fastest->value)) {
            const double seconds = command->medianSeconds();
            fastest =
                Reference{seconds, std::string(peerName(peer)) + " (" + milliseconds(seconds) + ")", peerName(peer)};
        }
    }
    return fastest;
}

// Gives the divisor in the unit of the figure it will divide: seconds for the three timed kinds,
// pixels for bytesAPixel. Empty means that there is nothing to compare with, and the caller must
// check for it before dividing.
std::optional<Reference> referenceOf(const PeerTarget& target, const FileRow& row) {
    switch (target.against) {
    case Against::fasterPeer: return fasterPeer(row);
    case Against::engine: {
        if (row.engineSeconds.empty()) return std::nullopt;
        const double seconds = median(row.engineSeconds);
        return Reference{seconds, "the engine's own time (" + milliseconds(seconds) + ")", "the engine's own time"};
    }
    case Against::native: {
        // Takes the native run with the same pictures setting, so that only the build differs
        // between the two times.
        const RowCommand* native = row.tool(true, target.pictures);
        if (native == nullptr) return std::nullopt;
        return Reference{native->medianSeconds(), "native (" + milliseconds(native->medianSeconds()) + ")", "native"};
    }
    case Against::bytesAPixel: break;
    }
    return Reference{row.pixels(), "bytes a pixel", "bytes a pixel"};
}

std::string subjectOf(const PeerTarget& target) {
    std::string subject =
        std::string(target.native ? "native" : "Wine") + (target.pictures ? " with pictures" : " without pictures");
    return target.against == Against::bytesAPixel ? subject + ", peak memory" : subject;
}

void judge(const PeerTarget& target, const FileRow& row, TargetTally& tally) {
    const RowCommand* command = row.tool(target.native, target.pictures);
    if (command == nullptr) {
        return;
    }
    const std::string subject = subjectOf(target);
    const std::optional<Reference> reference = referenceOf(target, row);
    if (!reference) {
        // Only a missing peer is explained in print; a missing engine or native time drops the
        // target silently.
        if (target.against == Against::fasterPeer) {
            std::printf("  target: %s <= %.2f x the faster of convert and Pillow: not judged, neither gave the same "
                        "bytes\n",
                        subject.c_str(), target.limit);
        }
        return;
    }
    // The units cancel for times: 442.5 ms against Pillow's 295 ms gives 1.50, which still meets a
    // limit of 1.50. For memory, 600,000,000 bytes over 100,000,000 pixels gives 6.00 bytes a
    // pixel.
    const double figure =
        (target.against == Against::bytesAPixel ? command->medianPeak() : command->medianSeconds()) / reference->value;
    const bool ratio = target.against != Against::bytesAPixel;
    char limit[16];
    std::snprintf(limit, sizeof limit, "%.2f", target.limit);
    // The unrounded figure is compared, so 1.004 against a limit of 1.00 misses although the line
    // prints 1.00.
    const char* verdict = tally.record(figure <= target.limit, row.file->title + ": " + subject + " within " + limit +
                                                                   (ratio ? " x " : " ") + reference->briefly);
    std::printf("  target: %s <= %s%s%s: %.2f%s %s\n", subject.c_str(), limit, ratio ? " x " : " ",
                reference->name.c_str(), figure, ratio ? " x" : "", verdict);
}

} // namespace

void judgePeerTargets(const FileRow& row, TargetTally& tally) {
    if (row.file->kind == ImageKind::cmykTiff && !row.engineSeconds.empty()) {
        std::printf("  the colour engine's own time for these pixels (native engine, chunks of 8,192): %.1f ms\n",
                    median(row.engineSeconds) * 1e3);
    }
    // The file sets overlap, so one row can meet several entries: a 100 MP PNG fits the photos,
    // every and large ones, eight in all, while a 20 MP CMYK TIFF fits three.
    for (const PeerTarget& target : kPeerTargets) {
        if (applies(target.files, row)) {
            judge(target, row, tally);
        }
    }
}

} // namespace toolbench
