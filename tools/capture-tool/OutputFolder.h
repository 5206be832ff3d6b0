// The folder a capture goes into, held open for the whole run: an existing
// folder given with --out, checked before anything starts (it exists, is a
// folder, can be written, under Wine can be named by Windows as it is) and
// locked so that one run at a time captures into it; or a fresh folder under
// ./captures/, made by this run. The run builds its capture in a folder of
// its own inside it (BuildFolder.h), relative to the descriptor held here,
// which then replaces the earlier capture whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/capture-tool/OutputFolderError.h"
#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

struct OutputFolderRules {
    bool underWine = true; // the module writes through Windows' names: its rules apply
    bool wait = false;     // --wait: wait for another run into the folder rather than refuse
    // Told the line to print when this run waits for another one.
    std::function<void(const std::string&)> waiting = [](const std::string&) {};
};

class OutputFolder {
public:
    // The folder `given` (--out), locked for the run; made with its parents
    // when it is missing, and then removed again (with the parents it made)
    // when the run leaves nothing in it. Throws OutputFolderError.
    OutputFolder(const std::string& given, const OutputFolderRules& rules);
    // A fresh folder workingFolder/captures/capture-YYYYMMDD-HHMMSS (-2, -3 ...
    // when that exists), removed again when the run leaves nothing in it.
    // Throws OutputFolderError.
    static OutputFolder fresh(const std::filesystem::path& workingFolder, bool underWine);
    ~OutputFolder();
    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&&) = delete;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Its absolute path, symbolic links resolved.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Whether fresh() made ./captures itself, which goes again with the fresh folder when nothing else is in it.
    [[nodiscard]] bool madeParent() const { return parentCreated_; }
    // The folder itself, open (and locked with --out) for the run.
    [[nodiscard]] int descriptor() const { return descriptor_.get(); }

    // Whether the folder held a capture's files when the run took it (after
    // the sweep below put back what a killed run had set aside).
    [[nodiscard]] bool hasEarlierCapture() const { return earlier_; }
    // What the sweep of build folders of runs that are gone did, as it
    // started: lines to print, empty when nothing.
    [[nodiscard]] const std::string& swept() const { return swept_; }
    [[nodiscard]] const std::string& restored() const { return restored_; }
    // The folders this run made for --out, the outermost first; empty when it existed.
    [[nodiscard]] const std::vector<std::filesystem::path>& created() const { return created_; }

    // Refuses a folder whose file system lacks `bytes` or `files` free: the
    // capture is built beside the earlier one, which stays until the new one
    // replaces it (CaptureSize.h tells them). Throws OutputFolderError.
    void checkRoom(std::uint64_t bytes, std::uint64_t files) const;

    // Refuses an input file (the image, the mask) that is one of the
    // folder's capture files, which the capture replaces. Throws
    // OutputFolderError.
    void checkInput(const std::filesystem::path& input, const char* what) const;

    // Throws OutputFolderError when the folder's path no longer leads to the
    // folder held open: it was removed, renamed or replaced during the run.
    void checkStillInPlace() const;

private:
    OutputFolder() = default;
    void makeFresh(const std::filesystem::path& workingFolder, bool underWine);
    void take(const std::string& given, const OutputFolderRules& rules);
    void removeCreated() noexcept;

    std::filesystem::path path_;
    toolcommon::UniqueDescriptor descriptor_; // the folder itself, open; locked when given with --out
    bool fresh_ = false;
    bool earlier_ = false;
    std::string swept_;
    std::string restored_;
    bool parentCreated_ = false;
    std::vector<std::filesystem::path> created_; // for --out, the outermost first
};

} // namespace capturetool
