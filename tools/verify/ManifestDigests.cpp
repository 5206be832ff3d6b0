/*
 * Checks a capture folder's files against its manifest by size and content hash. The constructor
 * sorts the listed files into the whole's two pixel files, their strips and the rest. After that,
 * `read` fills in the checks from several threads, and `everyFileMatches` and `checkJoined` turn
 * the results into problem lines. The groups hold pointers into `checks_`, so both verdicts see
 * what the reading threads stored. `checkJoined` does not ask whether a file was read, so its
 * answer means something only once `everyFileMatches` has returned true.
 */
#include "tools/verify/ManifestDigests.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"

namespace verify {

using capturefolder::CaptureFilePath;
using capturefolder::CaptureManifest;
using capturefolder::digestFile;
using capturefolder::FileDigest;
using capturefolder::ManifestFile;
using capturefolder::maskFileName;
using capturefolder::parseCaptureFilePath;
using capturefolder::sourceFileName;
using capturefolder::Xxh128;

namespace fs = std::filesystem;

std::string sizeText(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string linkOnTheWay(const fs::path& folder, const std::string& path) {
    // Tests growing prefixes from the front: for "strips/0001/source.rgba" it tries "strips",
    // "strips/0001", then the full path, where `end` is npos. The order matters because
    // symlink_status follows links in all parts but the last.
    for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(folder / part, error))) return part;
        if (end == std::string::npos) return {};
    }
}

namespace {

// Reads each file in turn into its check, and all of them into `joined`
// when it is given.
void digestInTurn(const fs::path& folder, const std::vector<FileCheck*>& checks, Xxh128* joined) {
    for (FileCheck* check : checks) {
        const std::string& name = check->listed->path;
        const fs::path path = folder / name;
        std::error_code error;
        if (const std::string link = linkOnTheWay(folder, name); !link.empty()) {
            check->problem =
                link == name ? name + " is a symbolic link, not the file the capture wrote"
                             : name + " was not read: " + link + " is a symbolic link, not a folder the capture made";
            continue;
        }
        // symlink_status does not throw here: a missing file comes back as a status that `exists`
        // turns down.
        const fs::file_status status = fs::symlink_status(path, error);
        if (!fs::exists(status)) {
            check->problem = name + " is missing; the manifest lists it with " + sizeText(check->listed->bytes);
            continue;
        }
        // Refuses folders, pipes and devices before anything opens them; opening a pipe could
        // block the thread.
        if (!fs::is_regular_file(status)) {
            check->problem = name + " is not a plain file";
            continue;
        }
        try {
            check->found = digestFile(path, joined);
            // Set only after digestFile has returned, so a file that fails halfway still counts as
            // unread.
            check->read = true;
        } catch (const std::runtime_error& failure) {
            check->problem = name + " cannot be read: " + failure.what();
        }
    }
}

} // namespace

bool PixelFile::everyStripOf(std::uint64_t count) const {
    if (count == 0 || strips.size() != count) return false;
    // Relies on the constructor's sort. With count 3, strips 1, 1, 3 fail at the second place (1
    // is not 2), so a duplicate cannot stand in for a gap.
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (strips[i].first != i + 1) return false;
    }
    return true;
}

// `checks_` gets its full size here and never grows, which keeps the pointers taken below valid.
DigestPlan::DigestPlan(const CaptureManifest& manifest) : checks_(manifest.files.size()) {
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        FileCheck& check = checks_[i];
        check.listed = &manifest.files[i];
        const CaptureFilePath path = parseCaptureFilePath(check.listed->path);
        PixelFile* pixels = path.name == sourceFileName ? &source_ : path.name == maskFileName ? &mask_ : nullptr;
        if (pixels == nullptr) {
            rest_.push_back(&check);
        } else if (path.strip == 0) {
            pixels->whole = &check;
        } else {
            pixels->strips.emplace_back(path.strip, &check);
        }
    }
    for (PixelFile* pixels : {&source_, &mask_}) std::sort(pixels->strips.begin(), pixels->strips.end());
}

void DigestPlan::read(const fs::path& folder) {
    struct Reading {
        std::vector<FileCheck*> files;
        Xxh128* joined;
    };
    // Filled completely before the first thread starts: the tasks hold references to its elements,
    // and a growing vector would move them.
    std::vector<Reading> readings;
    for (PixelFile* pixels : {&source_, &mask_}) {
        if (pixels->whole != nullptr) readings.push_back({{pixels->whole}, nullptr});
        std::vector<FileCheck*> strips;
        for (const auto& [number, check] : pixels->strips) strips.push_back(check);
        // One task reads all of a pixel file's strips, so the joined hash gets their bytes in
        // strip order and needs no lock. Nothing resets that hash, so `read` is meant to run once
        // per plan.
        readings.push_back({std::move(strips), &pixels->joined});
    }
    readings.push_back({rest_, nullptr});
    // Declared after `readings` so that it is destroyed first. Futures from std::async wait for
    // their task when destroyed, so even if a launch or a `get` throws, no task outlives the data
    // it refers to.
    std::vector<std::future<void>> running;
    for (const Reading& reading : readings) {
        if (reading.files.empty()) continue;
        running.push_back(std::async(std::launch::async,
                                     [&folder, &reading] { digestInTurn(folder, reading.files, reading.joined); }));
    }
    // `get` rethrows here what a task did not catch itself, such as a failed allocation.
    for (auto& task : running) task.get();
}

bool DigestPlan::everyFileMatches(std::vector<std::string>& problems) const {
    bool all = true;
    for (const FileCheck& check : checks_) {
        const ManifestFile& listed = *check.listed;
        if (!check.read) {
            problems.push_back(check.problem);
        } else if (check.found.bytes != listed.bytes) {
            problems.push_back(listed.path + " holds " + sizeText(check.found.bytes) + "; the manifest lists " +
                               sizeText(listed.bytes));
        } else if (check.found.xxh128 != listed.xxh128) {
            problems.push_back(listed.path + " differs from the manifest in its content: its xxh128 is " +
                               check.found.xxh128 + ", the manifest's " + listed.xxh128);
        } else {
            continue;
        }
        all = false;
    }
    return all;
}

void DigestPlan::checkJoined(std::uint64_t strips, std::vector<std::string>& problems) const {
    for (const PixelFile* pixels : {&source_, &mask_}) {
        // Skipped unless the strips are exactly 1 to `strips`. A capture without strips passes 0,
        // which everyStripOf refuses, so nothing is compared.
        if (pixels->whole == nullptr || !pixels->everyStripOf(strips)) continue;
        const std::string joined = pixels->joined.hex();
        const FileDigest& found = pixels->whole->found;
        if (joined != found.xxh128) {
            const std::string& name = pixels->whole->listed->path;
            problems.push_back(name + " is not its strips' " + name + " files joined in order: its xxh128 is " +
                               found.xxh128 + ", the strips' joined " + joined);
        }
    }
}

} // namespace verify
