// The document file for the host program, and the host's command line that
// names it.
#pragma once

#include <filesystem>

#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/HostCall.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/imaging/DecodeImage.h"

namespace capturetool {

// Writes `decoded` into `documentFile` and gives the command line that
// names it as `host` sees it, with the --unsaved and selection choices of `options`. The
// decoder's interleaved samples are split straight into the file, mapped,
// which the host program maps in turn and reads in place; an image that
// came in planes (its orientation applied) is written plane by plane, each
// let go as soon as the file holds it. The samples and the planes go, the
// document's shape stays: it still tells the advice under a refusal.
// Throws document::DocumentFileError.
hostprogram::HostCommandLine writeDocument(const CaptureOptions& options, const HostProgram& host,
                                           imaging::DecodedImage& decoded, const std::filesystem::path& documentFile);

} // namespace capturetool
