#include "tools/verify/CaptureFolder.h"

#include <algorithm>

#include "tools/verify/ManifestCheck.h"
#include "tools/verify/ManifestText.h"
#include "tools/verify/RecordFile.h"
#include "tools/verify/StripLayout.h"

namespace verify {
namespace {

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

// The names in folder/strips, in order.
std::vector<std::string> stripFolders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder / "strips", error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The whole of a capture in strips, whose record `verdict` holds. The walk
// goes over the strip folders there are, and names a run of missing ones in
// one line: a record can claim billions of strips.
void checkStrips(const std::filesystem::path& folder, CaptureVerdict& verdict) {
    const auto width = static_cast<std::uint64_t>(verdict.width);
    const auto height = static_cast<std::uint64_t>(verdict.height);
    const std::filesystem::path record = folder / "native-result.json";
    verdict.strips = stripCount(width, height);
    if (verdict.strips == 0) {
        verdict.problems.push_back(noStripHoldsARow(width));
        return;
    }
    std::uint64_t next = 1; // the first strip not yet seen
    for (const std::string& folderName : stripFolders(folder)) {
        const std::uint64_t number = parseCaptureFilePath("strips/" + folderName + "/source.rgba").strip;
        if (number == 0 || number > verdict.strips) {
            verdict.problems.push_back("strips/" + folderName + " is not a strip of the whole's " +
                                       std::to_string(width) + " x " + std::to_string(height) + " capture in " +
                                       std::to_string(verdict.strips) + " strips: it was left by an earlier capture");
            continue;
        }
        if (number > next) {
            verdict.problems.push_back(stripSpan(next, number - 1) +
                                       (next == number - 1 ? ": no such folder" : ": no such folders"));
        }
        next = number + 1;
        const std::string name = "strip " + folderName;
        const std::filesystem::path strip = folder / "strips" / folderName;
        const CaptureVerdict part = verifyCaptureFolder(strip);
        for (const auto& problem : part.problems) {
            verdict.problems.push_back(name + ": " + problem);
        }
        const std::uint64_t rows = stripRows(width, height, number);
        if (part.consistent &&
            (static_cast<std::uint64_t>(part.width) != width || static_cast<std::uint64_t>(part.height) != rows)) {
            verdict.problems.push_back(name + " is a " + std::to_string(part.width) + " x " +
                                       std::to_string(part.height) + " capture; the whole's strip " +
                                       std::to_string(number) + " is " + std::to_string(width) + " x " +
                                       std::to_string(rows));
        }
        if (part.consistent && newerThan(strip / "native-result.json", record)) {
            verdict.problems.push_back(name + "'s record is newer than the whole's: the whole's record was left by an"
                                              " earlier capture");
        }
    }
    if (next <= verdict.strips) {
        verdict.problems.push_back(stripSpan(next, verdict.strips) +
                                   (next == verdict.strips ? ": no such folder" : ": no such folders"));
    }
}

} // namespace

CaptureVerdict verifyCaptureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    const std::string name = (error ? folder.lexically_normal() : resolved).filename().string();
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
        verdict.problems.push_back("no such folder");
        return verdict;
    }
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / manifestFileName, error))) {
        checkByManifest(folder, verdict);
        verdict.consistent = verdict.problems.empty();
        return verdict;
    }
    const std::filesystem::path record = folder / "native-result.json";
    const bool stripsFolder = std::filesystem::is_directory(folder / "strips", error);
    if (stripsFolder) {
        CaptureVerdict whole;
        if (readRecordFile(record, whole, RecordOf::wholeInStrips) &&
            static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height) > maxCapturePixels) {
            checkStrips(folder, whole);
            const auto pixels = static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height);
            checkPixelFile(folder, "source.rgba", 4 * pixels, true, record, whole);
            checkPixelFile(folder, "selection.mask", pixels, true, record, whole);
            whole.consistent = whole.problems.empty();
            return whole;
        }
    }
    const bool usable = readRecordFile(record, verdict);
    const auto pixels = static_cast<std::uint64_t>(verdict.width * verdict.height);
    checkPixelFile(folder, "source.rgba", 4 * pixels, usable, record, verdict);
    checkPixelFile(folder, "selection.mask", pixels, usable, record, verdict);
    if (usable && stripsFolder && !stripFolders(folder).empty()) {
        verdict.problems.push_back("strips holds strip folders, but the record's " + std::to_string(verdict.width) +
                                   " x " + std::to_string(verdict.height) +
                                   " capture is in one piece: they were left by an earlier capture in strips");
    }
    verdict.consistent = verdict.problems.empty();
    return verdict;
}

} // namespace verify
