// A capture over one capture's pixel limit, in full-width strips from the
// one document file: the plan (the strips and their folders), the run of
// the host program for them all, what is left when it stops, and the join
// of the strips' files into the whole's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/common/Region.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace capturetool {

// One strip of the plan: its number (from 1), its region in document
// coordinates (the full width, its rows), and its folder.
struct Strip {
    std::uint64_t number = 0;
    toolcommon::Region region;
    std::filesystem::path folder;
};

class StripRun {
public:
    // Plans the strips of `region` under folder/strips, each folder made
    // here (an earlier capture's strip folders are gone by then; one the
    // output folder kept, a mount point, is captured into as it is). Throws
    // RunEnded: cannotCapture when one row is over the
    // limit, toolFailed when a strip folder cannot be made.
    StripRun(const toolcommon::Region& region, std::filesystem::path folder);
    // Removes the folders the plan made that the run left empty (strips
    // not tried), strips/ with them when the plan made it.
    ~StripRun();
    StripRun(const StripRun&) = delete;
    StripRun& operator=(const StripRun&) = delete;

    // Captures every strip in one run of the host program, then joins the
    // strips' files into the whole's, with the pictures of the whole when
    // `pictures`, and last writes the whole's record. Throws RunEnded where
    // it stops.
    ModuleRun capture(const HostProgramCall& call, hostprogram::HostCommandLine hostLine, bool pictures,
                      PhaseTimes& phases);

private:
    void planFolders();
    void removeEmptyFolders();
    [[nodiscard]] RunPlace place(std::size_t done) const;
    [[nodiscard]] std::string describeRows(const Strip& strip) const;
    void printPlan() const;
    void printStrip(const hostprogram::HostReport& report) const;
    ModuleRun checkReports(const HostProgramCall& call, const HostProgramRun& host,
                           const std::vector<std::string>& arguments) const;
    void join(ModuleRun& figures, bool pictures, PhaseTimes& phases) const;

    std::filesystem::path folder_;
    toolcommon::Region region_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<Strip> strips_;
    std::vector<std::filesystem::path> made_; // in the order made
    std::vector<std::unique_ptr<RemovedOnInterrupt>> removedIfEmpty_;
};

} // namespace capturetool
