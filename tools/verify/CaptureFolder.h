// Whether a folder holds one consistent capture.
//
// With a capture-manifest.json (qbv-capture writes one beside every capture
// it makes), the folder is judged by its content: ManifestCheck.h.
//
// Without one (a folder the module wrote in the host), by sizes and times:
// a result record that parses and carries "ok" true, "width" and "height"
// (whole numbers from 1, at most maxCapturePixels together) and "protocol"
// 1, and beside it a source.rgba of exactly 4 x width x height bytes and a
// selection.mask of width x height bytes, neither written after the record
// (the record is written last, so a pixel file newer than it belongs to a
// later capture). A strips folder beside a capture in one piece is left by
// an earlier capture in strips. What this cannot see: a change to a file's
// bytes that keeps its size, and one within the file system's time
// resolution.
//
// A capture in strips (a region over maxCapturePixels, as the capture tool
// makes it; StripLayout.h) is consistent when its record, of the module's
// text, gives a width x height over that limit; each strip folder
// strips/0001 ... that the layout asks for, and no other, is a consistent
// capture of the full width and its strip's rows, with a record not newer
// than the whole's; and the joined source.rgba and selection.mask have the
// whole's sizes and are not newer than its record. A record over the limit
// without a strips folder is not consistent: no one capture can write it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"

namespace verify {

struct CaptureVerdict {
    bool consistent = false;
    bool byManifest = false; // judged by a manifest: consistent means every file matches its checksum
    std::int64_t width = 0;  // from the record, when it could be read
    std::int64_t height = 0;
    std::uint64_t strips = 0;          // a capture in strips: how many; 0 for one capture
    std::vector<std::string> problems; // one line each; empty when consistent
};

// A folder whose name starts with buildFolderPrefix is never a capture.
CaptureVerdict verifyCaptureFolder(const std::filesystem::path& folder);

// The same for the capture that qbv-capture has built in such a folder,
// before it moves it into place.
CaptureVerdict verifyBuiltCapture(const std::filesystem::path& folder);

// The start of the name of the folder in which qbv-capture builds a
// capture (tools/capture-folder/CaptureFiles.h).
using capturefolder::buildFolderPrefix;

// What a verdict without a manifest cannot prove, in one line.
inline constexpr const char* unprovenWithoutManifest =
    "no capture-manifest.json: sizes and file times agree, but the contents were not checked, and a change within "
    "the file system's time resolution is not seen";

} // namespace verify
