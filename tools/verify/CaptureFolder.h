// Whether a folder holds one consistent capture: a result record that
// parses and carries "ok" true, "width" and "height" (whole numbers from 1,
// at most 16,777,216 pixels together) and "protocol" 1, and beside it a
// source.rgba of exactly 4 x width x height bytes and a selection.mask of
// width x height bytes, neither written after the record (the record is
// written last, so a pixel file newer than it belongs to a later capture).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace verify {

struct CaptureVerdict {
    bool consistent = false;
    std::int64_t width = 0;  // from the record, when it could be read
    std::int64_t height = 0;
    std::vector<std::string> problems; // one line each; empty when consistent
};

CaptureVerdict verifyCaptureFolder(const std::filesystem::path& folder);

} // namespace verify
