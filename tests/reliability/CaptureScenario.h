// The captures that the reliability tests break in every way: a document,
// the region asked for and the request around an output directory. Each
// scenario reaches every host call its kind of capture can make: the
// descriptor keys including 'pSel', every colour channel, the merged
// transparency and the selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simhost/HostDocument.h"
#include "simhost/SimulatedHost.h"

namespace reliability {

// The script's 'pDty' in every scenario: 0, so that a dirty flag of 1 (the
// module's own start value) and the request's value tell apart.
inline constexpr ::Boolean requestDirty = 0;

enum class Conversion : std::uint8_t {
    None,        // RGB
    HostSuite,   // CMYK through the host's colour-space suite
    DocumentIcc, // CMYK through the embedded profile and the colour engine
};

struct CaptureScenario {
    std::string name;
    Conversion conversion = Conversion::None;
    simhost::HostDocument document;
    VRect region{}; // top, left, bottom, right

    [[nodiscard]] std::uint64_t pixelCount() const;
    // The full request for a capture into `encodedDirectory`.
    [[nodiscard]] simhost::Request request(const std::string& encodedDirectory) const;
    // The same without 'pDir', for a CaptureFixture, which sends its own directory.
    [[nodiscard]] simhost::Request request() const;
};

// Pixel counts: CMYK regions are large enough for two host-suite chunks
// (32,767 + 1 colours) and four engine chunks of 8,192, so that a failure
// after a converted chunk is in the sweep too. `region` overrides the size.
CaptureScenario rgbScenario();
CaptureScenario rgbScenario(const VRect& region);
CaptureScenario cmykHostScenario();
CaptureScenario cmykHostScenario(const VRect& region);
CaptureScenario cmykProfileScenario();
CaptureScenario cmykProfileScenario(const VRect& region);
// The three kinds at full size, by name, for parameterised tests.
struct NamedScenario {
    const char* name;
    CaptureScenario (*make)();
};
std::vector<NamedScenario> namedScenarios();

// The bytes of the CMYK profile embedded by cmykProfileScenario.
const std::vector<std::uint8_t>& cmykProfileBytes();

} // namespace reliability
