// One capture case at one size: the simulated host holding the document and
// the request, and the floor's job over the same document and files.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/CaptureKind.h"
#include "bench/FloorCapture.h"
#include "bench/OutputDirectory.h"
#include "host/ExportRecord.h"
#include "simhost/SimulatedHost.h"

class CaptureCase {
public:
    // A side x side document, captured whole. `cmykProfile` is embedded for the
    // profile way. `withFloor` false leaves out what only the floor needs.
    CaptureCase(CaptureKind kind, std::int32_t side, const std::vector<std::uint8_t>& cmykProfile,
                const OutputDirectory& directory, bool withFloor = true);

    // One capture by the module (the three files removed first, untimed);
    // seconds. Throws when the capture reports a failure.
    double runModule(PluginMainProc module);
    // One run of the floor over the same document and files; seconds.
    double runFloor();
    // Throws std::runtime_error saying what differs when the files of the
    // last module run are not the capture of the document.
    void checkModuleOutput();

    [[nodiscard]] CaptureKind kind() const { return kind_; }
    [[nodiscard]] std::uint64_t pixelCount() const;

private:
    void removeOutputs() const;

    CaptureKind kind_;
    std::int32_t side_;
    const OutputDirectory& directory_;
    simhost::SimulatedHost host_;
    FloorJob floor_;
};
