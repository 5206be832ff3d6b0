// One file's row of the comparison with the peers, as measured: each command
// (the tool natively and under Wine, without and with pictures, then each
// peer) with its timings, the floor's timings and, for the CMYK file, the
// colour engine's own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/tool/MeasuredRun.h"
#include "bench/tool/PeerCommands.h"
#include "bench/tool/PeerComparison.h"
#include "bench/tool/ToolRuns.h"

namespace toolbench {

struct RowCommand {
    std::string title;
    std::optional<Peer> peer; // none: qbv-capture
    bool native = true;       // the tool's build and its pictures; false for a peer
    bool pictures = false;
    MeasuredCommand command;
    std::filesystem::path output; // the RGBA bytes it writes
    bool runs = true;             // installed, and its untimed run ended well
    std::string bytes;            // a peer's bytes against the tool's, or why it does not run
    std::vector<double> seconds;
    std::vector<double> peaks;
    std::vector<ToolTimes> steps;

    [[nodiscard]] bool tool() const { return !peer.has_value(); }
    [[nodiscard]] bool measured() const { return runs && !seconds.empty(); }
    [[nodiscard]] double medianSeconds() const;
    [[nodiscard]] double medianPeak() const;
};

struct FileRow {
    const PeerFile* file = nullptr;
    std::vector<RowCommand> commands;
    std::vector<double> floorSeconds;  // the library's decode into memory plus one write of the output bytes
    std::vector<double> engineSeconds; // the CMYK file's only

    [[nodiscard]] double pixels() const { return double(file->width) * file->height; }
    // The tool's measured command of that build and pictures, or null.
    [[nodiscard]] const RowCommand* tool(bool native, bool pictures) const;
    // The peer's measured command, or null.
    [[nodiscard]] const RowCommand* peer(Peer which) const;
};

} // namespace toolbench
