// The floor of a capture: the work that no implementation can avoid, done
// through the same host interface as the module, so that the two can be
// timed side by side. It runs as a plug-in of the simulated host:
//   - 5 bytes a pixel allocated, left as the allocator gives them;
//   - one ReadPixels per channel straight into its lane, as the module asks;
//   - CMYK, host way: the host's Convert8 over the same pixels in chunks of
//     32,767 (the results are left where the host puts them);
//   - CMYK, profile way: the colour engine's transform made from the same
//     profiles, and TranslateColors over the same colours in chunks of
//     8,192, taken ready encoded (encoded before the run) and not decoded;
//   - one open, one write and one close of each of the three files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/CaptureKind.h"
#include "host/ExportRecord.h"
#include "platform/ColorManagement.h"
#include "simhost/HostDocument.h"

struct FloorJob {
    CaptureKind kind = CaptureKind::rgb;
    VRect region{};
    std::string sourcePath; // the files, UTF-8
    std::string maskPath;
    std::string recordPath;
    std::vector<icm::Color> encodedColours; // profile way: every pixel's colour as the engine takes it
    bool succeeded = false;                 // set by the floor's run
};

// The colours of `region` as the profile way hands them to the engine:
// encodeInk of each CMYK sample as the host delivers it.
std::vector<icm::Color> encodeDocumentColours(const simhost::HostDocument& document, const VRect& region);

// The floor as a PluginMain. It works on the job made active by ActiveFloorJob.
void floorPluginMain(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t* data, std::int16_t* result);

// Makes `job` the floor's job while it lives.
class ActiveFloorJob {
public:
    explicit ActiveFloorJob(FloorJob& job);
    ~ActiveFloorJob();
    ActiveFloorJob(const ActiveFloorJob&) = delete;
    ActiveFloorJob& operator=(const ActiveFloorJob&) = delete;
};
