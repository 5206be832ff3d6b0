// A capture folder's result record read from its file and judged
// (RecordCheck.h), for the verify command's rules.
#pragma once

#include <filesystem>

#include "tools/verify/CaptureFolder.h"
#include "tools/verify/RecordCheck.h"

namespace verify {

// Reads the record at `path` into the verdict's width and height, adding
// each problem; true when its sizes can be used.
bool readRecordFile(const std::filesystem::path& path, CaptureVerdict& verdict, RecordOf of = RecordOf::oneCapture);

} // namespace verify
