/*
 * Checks a folder against its manifest in stages, each adding its problems to the same verdict.
 * The manifest is read first, and without it nothing else is judged. Then come the layout that the
 * whole's record asks for, the entries on disk that the manifest does not list, and last the
 * contents of the listed files. The whole's record must be read before the layout check, because
 * the size in the verdict decides how many strips are expected and so which files the manifest has
 * to list.
 */
#include "tools/verify/ManifestCheck.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/ManifestText.h"
#include "tools/capture-folder/StripWalk.h"
#include "tools/common/WholeFile.h"
#include "tools/verify/ManifestDigests.h"
#include "tools/verify/RecordFile.h"
#include "tools/verify/StripLayout.h"
#include "tools/verify/StripVerdict.h"

namespace verify {

using capturefolder::CaptureFile;
using capturefolder::CaptureManifest;
using capturefolder::ManifestFile;
using capturefolder::manifestFileName;
using capturefolder::ManifestReading;
using capturefolder::moduleFiles;
using capturefolder::parseCaptureFilePath;
using capturefolder::pictureFileNames;
using capturefolder::readCaptureManifest;
using capturefolder::recordFileName;
using capturefolder::stripFolderName;
using capturefolder::stripNumber;
using capturefolder::stripsFolderName;
using capturefolder::walkStrips;

namespace {

namespace fs = std::filesystem;

// The manifest's text, or nothing with the reason in `problems`.
std::optional<std::string> readManifestText(const fs::path& path, std::vector<std::string>& problems) {
    const std::string name = manifestFileName;
    std::error_code error;
    // Asks about the entry itself without following it, so a link is named as a link even when it
    // leads to a regular file.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) {
        problems.push_back(name + " is a symbolic link, not the file qbv-capture wrote");
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        problems.push_back(name + " is not a plain file");
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // Tested before reading, so that a huge file is not loaded only to be refused. The read below
    // is given the same limit of 64 MiB.
    if (!error && size > maxManifestBytes) {
        problems.push_back(name + " is damaged: " + std::to_string(size) + " bytes is far too long for a manifest");
        return std::nullopt;
    }
    toolcommon::FileContents<std::string> read = toolcommon::tryReadFile(path, maxManifestBytes);
    // A size that could not be had is not reported above but here, together with a failed read, so
    // either gives this one line.
    if (error || !read.whole()) {
        problems.push_back(name + " cannot be read");
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// The folder's strip folders and pictures that the manifest does not list,
// and a strips folder that is no plain folder.
void checkForStrays(const fs::path& folder, const std::set<std::uint64_t>& listedStrips,
                    const std::set<std::string>& listedPaths, std::vector<std::string>& problems) {
    std::error_code error;
    const std::string stripsFolder = stripsFolderName;
    const fs::file_status strips = fs::symlink_status(folder / stripsFolder, error);
    if (fs::is_symlink(strips)) {
        problems.push_back(stripsFolder + " is a symbolic link, not the folder the capture made");
    } else if (fs::is_directory(strips)) {
        std::vector<std::string> names;
        for (fs::directory_iterator it(folder / stripsFolder, error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        // The names listed before the error are still checked below, so a folder read in part can
        // give both this line and strays.
        if (error) {
            problems.push_back(stripsFolder + " cannot be listed: " + error.message());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = stripsFolder + "/" + name;
            // Names for which stripNumber gives 0 are reported here too, since the set holds only
            // numbers above 0.
            if (listedStrips.count(stripNumber(name)) == 0) {
                // A strip's folder that is listed can still be a link to somewhere else, which the
                // manifest's paths alone do not show.
                problems.push_back(path +
                                   " is not in the manifest: it was left by an earlier capture or put there since");
            } else if (fs::is_symlink(fs::symlink_status(folder / path, error))) {
                problems.push_back(path + " is a symbolic link, not the folder the capture made");
            }
        }
    }
    for (const char* picture : pictureFileNames) {
        // A dangling link under a picture's name also counts as being there, since the link is not
        // followed.
        if (listedPaths.count(picture) == 0 && fs::exists(fs::symlink_status(folder / picture, error))) {
            problems.push_back(std::string(picture) + " is not in the manifest: it was left by an earlier capture");
        }
    }
}

// The capture the whole's record gives, as the layout's messages name it.
struct Whole {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t strips = 0; // 0 for a capture in one piece
    std::string capture;      // "the record's W x H capture"
    std::string withStrips;   // the same, "... in N strips" for a capture in strips
};

// The files of a capture or strip of `pixels` pixels, with their sizes (0
// for the record, whose size its own check judges).
struct ExpectedFile {
    std::string path;
    std::uint64_t bytes = 0;
};

// The prefix is empty for the whole and ends in a slash for a strip, such as "strips/0001/", so
// the paths compare directly with the manifest's. At 4 bytes a pixel, 10 pixels give 40 bytes.
std::vector<ExpectedFile> filesOfCapture(const std::string& prefix, std::uint64_t pixels) {
    std::vector<ExpectedFile> files;
    for (const CaptureFile& file : moduleFiles) files.push_back({prefix + file.name, file.bytesPerPixel * pixels});
    return files;
}

// Each of `files` listed in the manifest with its size.
void checkListed(const CaptureManifest& manifest, const std::vector<ExpectedFile>& files, const Whole& whole,
                 std::vector<std::string>& problems) {
    const std::string name = manifestFileName;
    for (const ExpectedFile& file : files) {
        const auto listed = std::find_if(manifest.files.begin(), manifest.files.end(),
                                         [&](const ManifestFile& entry) { return entry.path == file.path; });
        if (listed == manifest.files.end()) {
            // An expected size of 0 means that there is none to compare, so for such a file being
            // listed is enough.
            problems.push_back(name + " does not list " + file.path + ", a file of " + whole.withStrips);
        } else if (file.bytes != 0 && listed->bytes != file.bytes) {
            problems.push_back(name + " gives " + file.path + " " + sizeText(listed->bytes) + "; " + whole.capture +
                               " needs " + sizeText(file.bytes));
        }
    }
}

// The manifest's region against the record's size.
void checkRegion(const toolcommon::Region& region, const Whole& whole, std::vector<std::string>& problems) {
    // Only the extent is compared: the record gives a width and a height, but no position for the
    // region's corners to be held against.
    if (region.width() == whole.width && region.height() == whole.height) return;
    problems.push_back(std::string(manifestFileName) + "'s region " + std::to_string(region.left) + "," +
                       std::to_string(region.top) + "," + std::to_string(region.right) + "," +
                       std::to_string(region.bottom) + " is " + std::to_string(region.width()) + " x " +
                       std::to_string(region.height()) + ", not " + whole.capture);
}

// A strip the manifest lists: its files, and its record against the layout.
void checkListedStrip(const fs::path& folder, const CaptureManifest& manifest, std::uint64_t number, const Whole& whole,
                      std::vector<std::string>& problems) {
    const std::string prefix = std::string(stripsFolderName) + "/" + stripFolderName(number) + "/";
    // A strip has the full width of the whole but only its own rows, so its pixel count is the
    // width times the rows the layout gives this number.
    checkListed(manifest, filesOfCapture(prefix, whole.width * stripRows(whole.width, whole.height, number)), whole,
                problems);
    CaptureVerdict part;
    const std::string record = prefix + recordFileName;
    // The order matters: the record is opened only if linkOnTheWay has nothing to tell about the
    // path to it. Otherwise the strip goes on as unusable, with the sizes in `part` still 0.
    const bool usable = linkOnTheWay(folder, record).empty() && readRecordFile(folder / record, part);
    addStripVerdict(number, part, usable, whole.width, whole.height, problems);
}

// The manifest against the record of the whole, the strip layout and the
// strips' records. The walk goes over the strips the manifest lists, and
// names a run of strips it leaves out in one line.
void checkLayout(const fs::path& folder, const CaptureManifest& manifest, const std::set<std::uint64_t>& listedStrips,
                 CaptureVerdict& verdict) {
    Whole whole;
    whole.width = static_cast<std::uint64_t>(verdict.width);
    whole.height = static_cast<std::uint64_t>(verdict.height);
    whole.capture = "the record's " + std::to_string(whole.width) + " x " + std::to_string(whole.height) + " capture";
    checkRegion(manifest.region, whole, verdict.problems);
    // At or below the limit verdict.strips stays 0, which marks a capture in one piece from here
    // on.
    if (whole.width * whole.height > maxCapturePixels) {
        verdict.strips = stripCount(whole.width, whole.height);
        // No list of files can be made without a layout, so the checks that follow would have
        // nothing to compare with.
        if (verdict.strips == 0) {
            verdict.problems.push_back(noStripHoldsARow(whole.width));
            return;
        }
    }
    whole.strips = verdict.strips;
    whole.withStrips =
        whole.capture + (whole.strips > 0 ? " in " + std::to_string(whole.strips) + " strips" : std::string());
    // The whole's own files are expected in both cases; a capture in strips has them joined beside
    // the strips folder.
    checkListed(manifest, filesOfCapture("", whole.width * whole.height), whole, verdict.problems);
    const std::string name = manifestFileName;
    // The set hands over the listed strips in rising order and without repeats, though each strip
    // has several files in the manifest.
    walkStrips(
        whole.strips, std::vector<std::uint64_t>(listedStrips.begin(), listedStrips.end()),
        [&](std::uint64_t number) { checkListedStrip(folder, manifest, number, whole, verdict.problems); },
        [&](std::uint64_t first, std::uint64_t last) {
            verdict.problems.push_back(name + " does not list " + stripSpan(first, last) + " of " + whole.withStrips);
        });
    for (const ManifestFile& entry : manifest.files) {
        // In a capture of 3 strips, a file of strip 4 is reported. In one piece the count is 0, so
        // every strip file is reported, while the whole's own files, with strip 0, never are.
        if (parseCaptureFilePath(entry.path).strip > whole.strips) {
            verdict.problems.push_back(name + " lists " + entry.path + ", which " + whole.withStrips +
                                       " does not have");
        }
    }
}

} // namespace

// Adds problems but leaves `consistent` alone: the caller sets it from whether the list is empty
// when this returns.
void checkByManifest(const fs::path& folder, CaptureVerdict& verdict) {
    verdict.byManifest = true;
    const std::optional<std::string> text = readManifestText(folder / manifestFileName, verdict.problems);
    if (!text) {
        return;
    }
    ManifestReading reading = readCaptureManifest(*text);
    // A manifest that does not read gives only its own problems; the folder is not compared with
    // half of one.
    if (!reading.manifest) {
        verdict.problems.insert(verdict.problems.end(), reading.problems.begin(), reading.problems.end());
        return;
    }
    const CaptureManifest& manifest = *reading.manifest;

    std::set<std::uint64_t> listedStrips;
    std::set<std::string> listedPaths;
    for (const ManifestFile& file : manifest.files) {
        listedPaths.insert(file.path);
        // Strip 0 stands for the whole's files, and for paths that are no capture file, so it is
        // kept out of the set. The walk and the search for strays both rely on that.
        if (const std::uint64_t strip = parseCaptureFilePath(file.path).strip; strip > 0) listedStrips.insert(strip);
    }
    // An unreadable record skips only the layout, which needs its size. Strays and contents are
    // still checked, so that one run shows as many problems as it can.
    if (linkOnTheWay(folder, recordFileName).empty() &&
        readRecordFile(folder / recordFileName, verdict, RecordOf::wholeInStrips)) {
        checkLayout(folder, manifest, listedStrips, verdict);
    }
    checkForStrays(folder, listedStrips, listedPaths, verdict.problems);

    // The plan is made from the manifest, then reads the folder, and only then can be asked for
    // results; the calls below depend on this order.
    DigestPlan plan(manifest);
    plan.read(folder);
    // The join is compared only when each listed file matches. With a file that differs, the whole
    // could not be expected to equal its strips, and the line about that file already tells why.
    // For one piece the strip count passed on is 0.
    if (plan.everyFileMatches(verdict.problems)) {
        plan.checkJoined(verdict.strips, verdict.problems);
    }
}

} // namespace verify
