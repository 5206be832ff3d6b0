// The folder a capture goes into, held for the whole run: an existing folder
// given with --out, checked before anything starts (it exists, is a folder,
// can be written, under Wine can be named by Windows as it is) and locked so
// that one run at a time captures into it; or a fresh folder under
// ./captures/, made by this run. Before the module writes, the products of
// an earlier capture in it go, so that a run that exits 0 leaves exactly its
// own capture and a run that fails leaves no record that verifies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace capturetool {

// An output folder that cannot be used; the message says why and what to do.
class OutputFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OutputFolderRules {
    bool underWine = true; // the module writes through Windows' names: its rules apply
    bool wait = false;     // --wait: wait for another run into the folder rather than refuse
    // Told the line to print when this run waits for another one.
    std::function<void(const std::string&)> waiting = [](const std::string&) {};
};

class OutputFolder {
public:
    // The existing folder `given` (--out), locked for the run. Throws OutputFolderError.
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

    // Removes what an earlier capture made here and the module does not
    // replace: native-result.json first, then capture-manifest.json,
    // source.png, selection.png, host-program.log and the strip folders
    // strips/NNNN (with strips/ when that leaves it empty). Only regular
    // files by those names, and strip folders that hold nothing but a
    // capture's files; no symbolic link is followed. Returns one line of what
    // went, empty when nothing did. Throws OutputFolderError, before removing
    // anything, when something by such a name is not a capture's.
    std::string removeEarlierCapture();

    // Refuses a folder whose file system lacks `bytes` or `files` free, with
    // what an earlier capture's files give back counted. Throws
    // OutputFolderError, before anything is removed.
    void checkRoom(std::uint64_t bytes, std::uint64_t files) const;

private:
    OutputFolder() = default;
    void makeFresh(const std::filesystem::path& workingFolder, bool underWine);

    std::filesystem::path path_;
    int descriptor_ = -1; // the folder itself, open; locked when given with --out
    bool fresh_ = false;
    bool parentCreated_ = false;
};

// The bytes a capture of `pixels` writes into its folder, the pictures aside
// (their size is not known before): source.rgba and selection.mask, in
// strips also each strip's, and room for the records.
std::uint64_t captureBytes(std::uint64_t pixels, bool inStrips);
// The files and folders it makes there, with `strips` strips.
std::uint64_t captureFiles(std::uint64_t strips);

// What the module's failure `message` leaves out of its cause when it could
// not write into `folder` (": <folder>: <the system's text>"); empty when
// the message is another or the cause cannot be told.
std::string outputFailureCause(const std::string& message, const std::filesystem::path& folder);

// Who holds the lock on the folder open as `descriptor`: "pid 1234
// (qbv-capture), started 2026-12-21 11:05:32", or what is known of it.
std::string describeLockHolder(int descriptor);

// "318.2 MB" (decimal units, as file managers show sizes)
std::string describeBytes(std::uint64_t bytes);

} // namespace capturetool
