// The capture's manifest, OUT/capture-manifest.json (tools/capture-folder/
// ManifestText.h gives its text): the tool's version, the input files, the
// region, and every file of the capture with its size and XXH128, taken as
// the file was written where the writer gives it (`digests`), else read back
// from the folder once everything else is written. qbv-verify checks a folder
// by it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tools/capture-folder/FileChecksum.h"
#include "tools/common/Region.h"

namespace capturetool {

struct ManifestOfCapture {
    std::filesystem::path folder; // OUT
    std::string image;            // as given
    std::string mask;             // as given; empty without one
    toolcommon::Region region;    // the captured region
    bool inStrips = false;        // the strips' files, strips/0001/..., are listed too
    bool pictures = false;        // source.png and selection.png were made
    // Files whose size and checksum were taken as they were written, by
    // their paths relative to `folder`: not read again. The rest are read.
    std::map<std::string, capturefolder::FileDigest> digests{};
};

// Writes the manifest under a temporary name in the folder (mkstemp's, which
// no one can foresee, made new), flushes it to
// the disk and renames it into place, so that it is there whole or not at
// all. Throws std::runtime_error naming the file and the cause.
void writeCaptureManifest(const ManifestOfCapture& capture);

} // namespace capturetool
