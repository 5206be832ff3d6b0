// The run's scratch folder: where the document file for the host program
// goes, with the host program's streams while it runs. A private folder
// (mode 0700, a name no one else has) in the first of the candidate folders
// that has room for the document file, removed with all it holds when the
// run ends. While the run lives it holds the lock of the file run.lock in
// it, so that a later run can tell a scratch folder whose run was killed
// (the lock is free) and remove it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/UniqueDescriptor.h"
#include "tools/document/DocumentFile.h"

namespace capturetool {

// No candidate folder has room; the message names each one's lack and the remedy.
class ScratchFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScratchCandidates {
    std::vector<std::filesystem::path> folders; // in the order of preference
    bool chosen = false;                        // the user's TMPDIR: the only candidate
    bool underWine = false;                     // the host program under Wine reads from there: Windows must name it
};

// $TMPDIR when it is set; else memory-backed /dev/shm (the document file is
// written and read once), then the disk's /var/tmp and /tmp.
ScratchCandidates scratchCandidates(bool underWine);

// Where the scratch folders of earlier runs may be: every candidate there is
// with TMPDIR set or not.
std::vector<std::filesystem::path> scratchParents();

// The bytes of the document file of `document` (tools/document/DocumentFile.h).
std::uint64_t documentFileBytes(const document::ImageDocument& document);

// What the host program writes beside the document file: its streams.
inline constexpr std::uint64_t scratchSlackBytes = 1 << 20;

class ScratchFolder {
public:
    // Makes the folder in the first candidate with room for `documentBytes`
    // and the slack, after removing the scratch folders of runs that are
    // gone from `sweep`. Throws ScratchFolderError.
    ScratchFolder(const ScratchCandidates& candidates, std::uint64_t documentBytes,
                  const std::vector<std::filesystem::path>& sweep);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Why the folder is not in the first candidate ("in /var/tmp: /dev/shm
    // has ... free"), empty when it is.
    [[nodiscard]] const std::string& note() const { return note_; }
    // What the sweep removed, in one line; empty when nothing.
    [[nodiscard]] const std::string& swept() const { return swept_; }

private:
    std::filesystem::path path_;
    toolcommon::UniqueDescriptor lock_; // run.lock, locked; closed after the folder went
    std::string note_;
    std::string swept_;
};

// The prefix of every scratch folder's name.
inline constexpr char scratchPrefix[] = "qbv-capture-";

// Removes every scratch folder in `parents` that this user owns and whose
// run is gone (its run.lock can be taken). Returns the folders removed.
std::vector<std::filesystem::path> sweepStaleScratchFolders(const std::vector<std::filesystem::path>& parents);

} // namespace capturetool
