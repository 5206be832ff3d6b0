/*
 * Builds the manifest of a finished capture and puts it into the folder in one step.
 * writeCaptureManifest gathers the input sizes and the region, filesOf lists the files in manifest
 * order, and digestAll gives each a size and checksum, reusing the digests it is handed. The text
 * then goes through writeAtomically, which writes under a temporary name and renames. The listed
 * files must be complete before the call, since their content is recorded as it stands.
 */
#include "tools/capture-tool/CaptureManifest.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <stdexcept>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/FileChecksum.h"
#include "tools/capture-folder/ManifestText.h"
#include "tools/capture-folder/StripLayout.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/common/WriteAll.h"
#include "tools/version/ProgramVersion.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

capturefolder::ManifestInput inputOf(const std::string& path) {
    std::error_code error;
    capturefolder::ManifestInput input{path, std::nullopt};
    // A path that is no regular file, a pipe say, keeps nullopt, as does a file whose size cannot
    // be read: neither stops the manifest.
    if (fs::is_regular_file(path, error)) {
        if (const std::uintmax_t size = fs::file_size(path, error); !error) input.bytes = size;
    }
    return input;
}

// The capture's files in the manifest's order.
std::vector<std::string> filesOf(const ManifestOfCapture& capture) {
    const std::uint64_t strips =
        capture.inStrips ? capturefolder::stripCount(capture.region.width(), capture.region.height()) : 0;
    return capturefolder::manifestFilePaths(strips, capture.pictures);
}

// Every file's size and checksum, the larger ones side by side: the whole's
// two pixel files each on a thread of its own, the rest shared among two.
std::vector<capturefolder::ManifestFile> digestAll(const fs::path& folder, const std::vector<std::string>& paths,
                                                   const std::map<std::string, capturefolder::FileDigest>& known) {
    // Sized up front, so that each lane writes only its own slots without a lock, and the result
    // keeps the order of `paths` whichever lane ends first.
    std::vector<capturefolder::ManifestFile> files(paths.size());
    constexpr std::size_t lanes = 4;
    std::vector<std::future<void>> running;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        running.push_back(std::async(std::launch::async, [&, lane] {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // With seven files, lane 0 takes file 0, lane 1 file 1, lane 2 files 2, 4 and 6,
                // and lane 3 files 3 and 5.
                const std::size_t laneOf = i < 2 ? i : 2 + i % 2;
                if (laneOf != lane) continue;
                const auto found = known.find(paths[i]);
                const capturefolder::FileDigest digest =
                    found != known.end() ? found->second : capturefolder::digestFile(folder / paths[i]);
                files[i] = {paths[i], digest.bytes, digest.xxh128};
            }
        }));
    }
    // Every lane ends before the first failure is passed on.
    std::exception_ptr failure;
    for (auto& lane : running) {
        try {
            lane.get();
        } catch (...) {
            // The first in lane order, which need not be the first in time.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return files;
}

using Descriptor = toolcommon::UniqueDescriptor;

// The temporary file, removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

void writeAtomically(const fs::path& folder, const std::string& text) {
    const fs::path target = folder / capturefolder::manifestFileName;
    // Reads errno, so it has to be called straight after the call that failed.
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error("cannot write " + target.string() + ": " + what + ": " + std::strerror(errno));
    };
    // A name no one can foresee, made new (mkstemp: O_CREAT | O_EXCL).
    std::string pattern = (folder / ("." + std::string(capturefolder::manifestFileName) + ".XXXXXX")).string();
    Descriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.get() < 0) fail("cannot create " + pattern);
    // Made only once mkostemp has succeeded and filled in the pattern: from here on, any throw
    // before keep() unlinks that very file.
    TemporaryFile temporary(pattern);
    // mkostemp makes the file readable by its owner alone; fchmod sets the mode regardless of the
    // umask.
    if (::fchmod(file.get(), 0644) != 0) fail("cannot set the mode of " + temporary.path().string());
    if (toolcommon::writeAll(file.get(), text.data(), text.size()) != 0) fail("writing " + temporary.path().string());
    // Before the rename, so that the final name cannot reach the disk ahead of the content.
    if (::fsync(file.get()) != 0) fail("flushing " + temporary.path().string());
    if (file.close() != 0) fail("closing " + temporary.path().string());
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail("renaming " + temporary.path().string());
    temporary.keep();
    // The rename itself, on the disk.
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here still throws, although the new manifest already bears its final name.
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) fail("flushing the folder");
}

} // namespace

void writeCaptureManifest(const ManifestOfCapture& capture) {
    capturefolder::CaptureManifest manifest;
    manifest.tool = std::string("qbv-capture ") + programversion::projectVersion();
    manifest.image = inputOf(capture.image);
    if (!capture.mask.empty()) manifest.mask = inputOf(capture.mask);
    manifest.region = capture.region;
    // Only the digests' failures get the manifest's path put in front; writeAtomically, outside
    // the try, names it in its own messages.
    try {
        manifest.files = digestAll(capture.folder, filesOf(capture), capture.digests);
    } catch (const std::runtime_error& failure) {
        throw std::runtime_error("cannot write " + (capture.folder / capturefolder::manifestFileName).string() + ": " +
                                 failure.what());
    }
    writeAtomically(capture.folder, capturefolder::manifestText(manifest));
}

} // namespace capturetool
