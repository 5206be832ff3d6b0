// Every file a capture's manifest lists, read once and compared with it:
// the reading goes side by side, the whole's two pixel files each on its
// own, each pixel file's strips in strip order (and joined, so that the
// whole can be compared with its strips), the records and the pictures
// together. A file is read only through plain folders of the capture,
// never through a symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/capture-folder/FileChecksum.h"
#include "tools/capture-folder/ManifestText.h"

namespace verify {

// "1 byte", "2 bytes".
std::string sizeText(std::uint64_t bytes);

// The first part of `path` (relative to the folder, '/' between its parts)
// that is a symbolic link, or nothing: the files are read only through plain
// folders, never through a link out of the folder.
std::string linkOnTheWay(const std::filesystem::path& folder, const std::string& path);

// One listed file as found: whether it was read whole, and what it holds.
struct FileCheck {
    const capturefolder::ManifestFile* listed = nullptr;
    bool read = false;
    capturefolder::FileDigest found;
    std::string problem; // when it is not there as listed
};

// A pixel file of the whole and the same file of each strip: the strips'
// read in strip order and joined, to compare with the whole's.
struct PixelFile {
    FileCheck* whole = nullptr;
    std::vector<std::pair<std::uint64_t, FileCheck*>> strips; // by strip number
    capturefolder::Xxh128 joined;                             // the strips' bytes one after the other

    // Whether the strips are those of a whole in `count` strips, each once.
    [[nodiscard]] bool everyStripOf(std::uint64_t count) const;
};

// The plan of the reading, and what it found.
class DigestPlan {
public:
    // The manifest must outlive the plan.
    explicit DigestPlan(const capturefolder::CaptureManifest& manifest);
    DigestPlan(const DigestPlan&) = delete;
    DigestPlan& operator=(const DigestPlan&) = delete;

    // Reads every listed file in `folder` into its check.
    void read(const std::filesystem::path& folder);

    // Adds a line for each file not there as listed, in the manifest's
    // order; true when every file is.
    bool everyFileMatches(std::vector<std::string>& problems) const;

    // A whole that matches its manifest and strips that match theirs can
    // still be the strips joined out of order, or other bytes altogether:
    // adds a line for each of the whole's pixel files, of a capture in
    // `strips` strips, that is not its strips' files joined in order.
    void checkJoined(std::uint64_t strips, std::vector<std::string>& problems) const;

private:
    std::vector<FileCheck> checks_; // one for each listed file, in the manifest's order
    PixelFile source_;              // source.rgba
    PixelFile mask_;                // selection.mask
    std::vector<FileCheck*> rest_;  // the records and the pictures
};

} // namespace verify
