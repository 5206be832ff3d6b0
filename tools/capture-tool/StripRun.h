// A capture over one capture's pixel limit, in full-width strips from the
// one document file: the plan (the strips and their folders), the run of
// the host program for them all, and the join of the strips' files into the
// whole's, all in the run's build folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/capture-tool/StripJoiner.h"
#include "tools/common/Region.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {

// One strip of the plan: its number (from 1), its region in document
// coordinates (the full width, its rows), its folder, and where that goes
// once the capture is in place.
struct Strip {
    std::uint64_t number = 0;
    toolcommon::Region region;
    std::filesystem::path folder;
    std::filesystem::path shownAs;
};

// Refuses a region of which one row is over one capture's limit, which
// cannot be cut into strips: throws RunEnded (cannotCapture).
void checkStripsPossible(const toolcommon::Region& region);

class StripRun {
public:
    // Plans the strips of `region` under folder/strips, each folder made
    // here (`folder` is the build folder, BuildFolder.h; `shownAs` the output
    // folder, where the lines say the strips go). Throws RunEnded:
    // cannotCapture when one row is over the limit, toolFailed when a strip
    // folder cannot be made.
    StripRun(const toolcommon::Region& region, std::filesystem::path folder, std::filesystem::path shownAs);
    StripRun(const StripRun&) = delete;
    StripRun& operator=(const StripRun&) = delete;

    // Captures every strip in one run of the host program, then joins the
    // strips' files into the whole's, with the pictures of the whole when
    // `pictures`, and last writes the whole's record. Throws RunEnded where
    // it stops.
    ModuleFigures capture(const HostCall& call, hostprogram::HostCommandLine hostLine, bool pictures,
                          PhaseTimes& phases);

    // The pictures of the whole, once capture made them.
    [[nodiscard]] const std::optional<CapturePictures>& pictures() const { return pictures_; }

    // The files the module writes, relative to the build folder: each strip's three.
    [[nodiscard]] std::vector<std::string> moduleFiles() const;
    // After capture(): the files whose digests the join took as it read and
    // wrote them (the strips' pixel files, the whole's and its record), by
    // their paths relative to the build folder.
    [[nodiscard]] const FileDigests& digests() const { return digests_; }

private:
    void planFolders();
    [[nodiscard]] std::string describeRows(const Strip& strip) const;
    void printPlan() const;
    void printStrip(const hostprogram::HostReport& report) const;
    ModuleFigures checkReports(const HostCall& call, const HostOutcome& outcome) const;
    [[nodiscard]] std::vector<WholePlan> wholePlans() const;
    void join(StripJoiner& joiner, bool pictures, PhaseTimes& phases);

    std::filesystem::path folder_;
    std::filesystem::path shownAs_;
    toolcommon::Region region_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<Strip> strips_;
    std::optional<CapturePictures> pictures_;
    FileDigests digests_;
};

} // namespace capturetool
