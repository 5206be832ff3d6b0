// What a capture of a simulated document should write, computed from the
// document alone: the oracle for tests, benchmarks and the fuzzer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ExportRecord.h"
#include "host/HostTypes.h"
#include "simhost/HostDocument.h"

namespace simhost {

// The RGBA bytes of `region` (inside the bounds), rows top down: for RGB the
// last composite node of types 1, 2, 3; for CMYK the last of types 4 to 7
// through convert8Rule (the host colour-space way, no embedded profile); alpha
// from the transparency node, else 255. Missing colour nodes are not handled:
// such a capture fails.
std::vector<std::uint8_t> expectedSourcePixels(const HostDocument& document, const VRect& region);

// The selection bytes of `region`: the selection node's samples when
// `includeSelection`, else 255 everywhere.
std::vector<std::uint8_t> expectedSelectionMask(const HostDocument& document, const VRect& region,
                                                bool includeSelection);

// What differs, one line, when `record` does not hold what every start call
// sets before anything can fail: PluginUsing32BitCoordinates 1, theRect and
// theRect32 empty, and maxData as the host left it (sentinel::maxData).
// Nothing when it does. The dirty flag depends on the request: not judged.
std::optional<std::string> startFieldsProblem(const ExportRecord& record);

} // namespace simhost
