/*
 * Judges a folder and gathers every problem it finds as a line of text; a folder without problems
 * is consistent. verifyCaptureFolder turns away build folders by name and hands the rest to
 * verifyBuiltCapture, which picks one of three ways: by the manifest if there is one, as a capture
 * in strips if the record's size is over the limit, or else as a single capture. The strip way
 * calls verifyCaptureFolder again for each strip folder present, so a strip meets the same checks
 * as a capture of its own.
 */
#include "tools/verify/CaptureFolder.h"

#include <algorithm>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/StripWalk.h"
#include "tools/verify/ManifestCheck.h"
#include "tools/verify/RecordFile.h"
#include "tools/verify/StripLayout.h"
#include "tools/verify/StripVerdict.h"

namespace verify {

using capturefolder::CaptureFile;
using capturefolder::manifestFileName;
using capturefolder::moduleFiles;
using capturefolder::recordFileName;
using capturefolder::stripFolderName;
using capturefolder::stripNumber;
using capturefolder::stripsFolderName;
using capturefolder::walkStrips;

namespace {

// Strictly later, so equal times pass. A time that cannot be read counts as not newer: a failed
// call for `file` returns the earliest time there is, even if the second call then clears the
// error, and a failed call for `reference` leaves the error set.
bool newerThan(const std::filesystem::path& file, const std::filesystem::path& reference) {
    std::error_code error;
    const auto fileTime = std::filesystem::last_write_time(file, error);
    const auto referenceTime = std::filesystem::last_write_time(reference, error);
    return !error && fileTime > referenceTime;
}

void checkPixelFile(const std::filesystem::path& folder, const char* name, std::uint64_t expected, bool recordUsable,
                    const std::filesystem::path& record, CaptureVerdict& verdict) {
    const std::filesystem::path path = folder / name;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        verdict.problems.push_back(std::string("no ") + name);
        return;
    }
    // A missing file is reported whatever the record says, but size and time can be judged only
    // against a record that could be read.
    if (!recordUsable) {
        return;
    }
    if (size != expected) {
        verdict.problems.push_back(std::string(name) + " holds " + std::to_string(size) + " bytes; the record's " +
                                   std::to_string(verdict.width) + " x " + std::to_string(verdict.height) +
                                   " capture needs " + std::to_string(expected));
    }
    if (newerThan(path, record)) {
        verdict.problems.push_back(std::string(name) +
                                   " is newer than the result record: the record was left by an earlier capture");
    }
}

// Both pixel files of a capture of `pixels` pixels.
void checkPixelFiles(const std::filesystem::path& folder, std::uint64_t pixels, bool recordUsable,
                     const std::filesystem::path& record, CaptureVerdict& verdict) {
    for (const CaptureFile& file : moduleFiles) {
        // The record has 0 bytes per pixel, as its length does not follow from the capture's size,
        // so it is passed over here.
        if (file.bytesPerPixel != 0) {
            checkPixelFile(folder, file.name, file.bytesPerPixel * pixels, recordUsable, record, verdict);
        }
    }
}

// The names in the strips folder, in order.
std::vector<std::string> stripFolders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or cannot be opened gives an empty list, and an error on the way
    // ends the list with the names read so far. Files are listed along with folders.
    for (std::filesystem::directory_iterator it(folder / stripsFolderName, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // A directory is listed in no particular order; sorting keeps the order of the problems the
    // same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The whole of a capture in strips, whose record `verdict` holds: the strip
// folders there are, against those its size asks for, in strip order; then
// the folders that are no strip of it.
void checkStrips(const std::filesystem::path& folder, CaptureVerdict& verdict) {
    const auto width = static_cast<std::uint64_t>(verdict.width);
    const auto height = static_cast<std::uint64_t>(verdict.height);
    const std::filesystem::path record = folder / recordFileName;
    verdict.strips = stripCount(width, height);
    // Without a layout there is nothing to hold the strip folders against, so this one problem
    // stands for them all.
    if (verdict.strips == 0) {
        verdict.problems.push_back(noStripHoldsARow(width));
        return;
    }
    std::vector<std::uint64_t> present;
    std::vector<std::string> strays;
    for (const std::string& folderName : stripFolders(folder)) {
        const std::uint64_t number = stripNumber(folderName);
        // In a capture of 3 strips, a folder numbered 4 is a stray just like one whose name gives
        // no number. The strays' lines are kept apart, to be added after those of the walk.
        if (number == 0 || number > verdict.strips) {
            strays.push_back(std::string(stripsFolderName) + "/" + folderName + " is not a strip of the whole's " +
                             std::to_string(width) + " x " + std::to_string(height) + " capture in " +
                             std::to_string(verdict.strips) + " strips: it was left by an earlier capture");
        } else {
            present.push_back(number);
        }
    }
    const auto visit = [&](std::uint64_t number) {
        const std::filesystem::path strip = folder / stripsFolderName / stripFolderName(number);
        const CaptureVerdict part = verifyCaptureFolder(strip);
        addStripVerdict(number, part, part.consistent, width, height, verdict.problems);
        // The times are compared only for a consistent strip; for any other, addStripVerdict has
        // been given the strip's own verdict, and the time would add nothing certain.
        if (part.consistent && newerThan(strip / recordFileName, record)) {
            verdict.problems.push_back("strip " + stripFolderName(number) +
                                       "'s record is newer than the whole's: the whole's record was left by an"
                                       " earlier capture");
        }
    };
    const auto missing = [&](std::uint64_t first, std::uint64_t last) {
        verdict.problems.push_back(stripSpan(first, last) + (first == last ? ": no such folder" : ": no such folders"));
    };
    walkStrips(verdict.strips, std::move(present), visit, missing);
    verdict.problems.insert(verdict.problems.end(), strays.begin(), strays.end());
}

} // namespace

CaptureVerdict verifyCaptureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Resolving the path first lets "." or a link be judged by the name of the folder it leads to.
    // If that fails, the path as given is used, tidied without the disk.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    const std::string name = (error ? folder.lexically_normal() : resolved).filename().string();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    if (name.rfind(buildFolderPrefix, 0) == 0) {
        CaptureVerdict verdict;
        verdict.problems.push_back("this is the private folder in which a qbv-capture run builds its capture, never a"
                                   " capture: the run removes it as it ends, and the next run into the folder above "
                                   "it removes one that a killed run left");
        return verdict;
    }
    return verifyBuiltCapture(folder);
}

CaptureVerdict verifyBuiltCapture(const std::filesystem::path& folder) {
    CaptureVerdict verdict;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        const auto status = std::filesystem::status(folder, error);
        verdict.problems.push_back(std::filesystem::is_regular_file(status) ? "it is a file, not a folder"
                                   : std::filesystem::exists(status)        ? "it is not a folder"
                                                                            : "no such folder");
        return verdict;
    }
    // The link itself is looked at, not its target, so a manifest that is a dangling link still
    // counts as present. Following it would make the folder fall back to the weaker check by sizes
    // and times.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / manifestFileName, error))) {
        checkByManifest(folder, verdict);
        verdict.consistent = verdict.problems.empty();
        return verdict;
    }
    const std::filesystem::path record = folder / recordFileName;
    const bool stripsFolder = std::filesystem::is_directory(folder / stripsFolderName, error);
    if (stripsFolder) {
        // A verdict of its own for this attempt: if the record turns out not to be that of a
        // capture in strips, whatever the attempt left here is dropped and the record is read
        // afresh below.
        CaptureVerdict whole;
        // The size decides, not the strips folder: a capture of exactly maxCapturePixels is still
        // in one piece and goes on to the check below.
        if (readRecordFile(record, whole, RecordOf::wholeInStrips) &&
            static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height) > maxCapturePixels) {
            checkStrips(folder, whole);
            const auto pixels = static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height);
            // The joined files beside the strips must have the size of the whole, so they are
            // checked with the whole's pixel count.
            checkPixelFiles(folder, pixels, true, record, whole);
            whole.consistent = whole.problems.empty();
            return whole;
        }
    }
    const bool usable = readRecordFile(record, verdict);
    const auto pixels = static_cast<std::uint64_t>(verdict.width * verdict.height);
    checkPixelFiles(folder, pixels, usable, record, verdict);
    // An empty strips folder is no problem; only entries in it are. With an unusable record
    // nothing is said, since the size that would make them leftovers is not known.
    if (usable && stripsFolder && !stripFolders(folder).empty()) {
        verdict.problems.push_back(std::string(stripsFolderName) + " holds strip folders, but the record's " +
                                   std::to_string(verdict.width) + " x " + std::to_string(verdict.height) +
                                   " capture is in one piece: they were left by an earlier capture in strips");
    }
    verdict.consistent = verdict.problems.empty();
    return verdict;
}

} // namespace verify
