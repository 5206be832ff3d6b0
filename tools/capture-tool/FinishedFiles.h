// The capture's files once the module wrote them: its pictures, made here
// for a capture in one piece, and with --verbose the lines that name each
// file and give the module's figures.
#pragma once

#include <filesystem>
#include <optional>

#include "tools/capture-tool/CaptureInput.h"
#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/CapturePictures.h"
#include "tools/capture-tool/HostCall.h"

namespace capturetool {

// The files in `folder` (the build folder), named as they are once in
// `shown` (the output folder); gives the pictures, when there are any.
// Throws RunEnded (picturesFailed) when a picture cannot be written.
std::optional<CapturePictures> finishCaptureFiles(const CaptureOptions& options, const DecodedInput& input,
                                                  const std::filesystem::path& folder,
                                                  const std::filesystem::path& shown, const ModuleFigures& run,
                                                  const std::optional<CapturePictures>& pictures, bool selectionAsked,
                                                  PhaseTimes& phases);

// The line for a capture that took no selection: what its selection files then hold.
std::string describeNoSelection(const CaptureOptions& options, const document::ImageDocument& doc);

} // namespace capturetool
