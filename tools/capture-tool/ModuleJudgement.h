// What the module would refuse, judged before it runs, so that nothing is
// made for a run it would refuse.
#pragma once

#include <filesystem>

#include "tools/capture-tool/CaptureOptions.h"
#include "tools/common/Region.h"
#include "tools/document/DocumentFile.h"

namespace capturetool {

// An empty region or one outside the image, a mode or depth the module does
// not take, a selection asked for that the document lacks: throws RunEnded
// (refused) in the module's own words, naming `image`. The module's own
// rules (and their order) are the ones the tool keeps.
void judgeBeforeTheModule(const CaptureOptions& options, const document::ImageDocument& doc,
                          const toolcommon::Region& region, const std::filesystem::path& image);

} // namespace capturetool
