/*
 * Judges a capture folder against the manifest inside it and collects what disagrees as lines in
 * the verdict. checkByManifest reads and parses the manifest, stopping if either fails; then it
 * compares the list with the capture's record and strip layout, looks for unlisted entries, and
 * digests the listed files in up to five parallel tasks. The tasks write only to their own
 * FileCheck entries and joined digests. The calling thread turns these into problems after the
 * tasks have ended, so the verdict needs no lock.
 */
#include "tools/verify/ManifestCheck.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <stdexcept>

#include "tools/common/WholeFile.h"
#include "tools/verify/FileChecksum.h"
#include "tools/verify/ManifestText.h"
#include "tools/verify/RecordFile.h"
#include "tools/verify/StripLayout.h"

namespace verify {
namespace {

namespace fs = std::filesystem;

// The manifest's text, or nothing with the reason in `problems`.
std::optional<std::string> readManifestText(const fs::path& path, std::vector<std::string>& problems) {
    const std::string name = manifestFileName;
    std::error_code error;
    // symlink_status looks at the entry itself; a status that followed links could not make the
    // test below succeed. A missing manifest is no regular file either, and so is reported as not
    // a plain file.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) {
        problems.push_back(name + " is a symbolic link, not the file qbv-capture wrote");
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        problems.push_back(name + " is not a plain file");
        return std::nullopt;
    }
    // The size is asked for first, so that an oversized file is refused without being loaded. If
    // the query fails, size means nothing, hence the !error; the failure is kept and ends as
    // "cannot be read" below.
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > maxManifestBytes) {
        problems.push_back(name + " is damaged: " + std::to_string(size) + " bytes is far too long for a manifest");
        return std::nullopt;
    }
    toolcommon::FileContents<std::string> read = toolcommon::tryReadFile(path, maxManifestBytes);
    if (error || !read.whole()) {
        problems.push_back(name + " cannot be read");
        return std::nullopt;
    }
    return std::move(read.bytes);
}

std::string sizeText(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The first part of `path` (relative to the folder, '/' between its parts)
// that is a symbolic link, or nothing: the files are read only through plain
// folders, never through a link out of the folder.
std::string linkOnTheWay(const fs::path& folder, const std::string& path) {
    // For strips/0002/source.rgba this tries strips, then strips/0002, then the full path. On the
    // last round find gives npos, and substr then takes the whole string.
    for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        std::error_code error;
        // A part that does not exist is not a link, so an empty result does not mean that the file
        // is there.
        if (fs::is_symlink(fs::symlink_status(folder / part, error))) return part;
        if (end == std::string::npos) return {};
    }
}

// One listed file as found: whether it was read whole, and what it holds.
struct FileCheck {
    // Points into the manifest's own list, which must outlive the check.
    const ManifestFile* listed = nullptr;
    bool read = false;
    FileDigest found;
    std::string problem; // when it is not there as listed
};

// Reads each file in turn into its check, and all of them into `joined`
// when it is given.
void digestInTurn(const fs::path& folder, const std::vector<FileCheck*>& checks, Xxh128* joined) {
    for (FileCheck* check : checks) {
        const std::string& name = check->listed->path;
        const fs::path path = folder / name;
        std::error_code error;
        // The whole way has to be tested before the status below, because symlink_status leaves
        // only the last part unfollowed and would pass through a linked folder unnoticed.
        if (const std::string link = linkOnTheWay(folder, name); !link.empty()) {
            check->problem =
                link == name ? name + " is a symbolic link, not the file the capture wrote"
                             : name + " was not read: " + link + " is a symbolic link, not a folder the capture made";
            continue;
        }
        const fs::file_status status = fs::symlink_status(path, error);
        if (!fs::exists(status)) {
            check->problem = name + " is missing; the manifest lists it with " + sizeText(check->listed->bytes);
            continue;
        }
        if (!fs::is_regular_file(status)) {
            check->problem = name + " is not a plain file";
            continue;
        }
        // A read failure becomes this file's problem and the loop goes on. Exceptions of other
        // types leave the function and reach checkByManifest through the future. After a failure
        // `joined` no longer stands for all the strips, and checkByManifest then leaves it unused.
        try {
            check->found = digestFile(path, joined);
            check->read = true;
        } catch (const std::runtime_error& failure) {
            check->problem = name + " cannot be read: " + failure.what();
        }
    }
}

// The folder's strip folders and pictures that the manifest does not list,
// and a strips folder that is no plain folder.
void checkForStrays(const fs::path& folder, const std::set<std::uint64_t>& listedStrips,
                    const std::set<std::string>& listedPaths, std::vector<std::string>& problems) {
    std::error_code error;
    const fs::file_status strips = fs::symlink_status(folder / "strips", error);
    if (fs::is_symlink(strips)) {
        problems.push_back("strips is a symbolic link, not the folder the capture made");
    } else if (fs::is_directory(strips)) {
        std::vector<std::string> names;
        // The error_code forms report through `error` instead of throwing. Names gathered before a
        // failure are still judged below.
        for (fs::directory_iterator it(folder / "strips", error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        if (error) {
            problems.push_back("strips cannot be listed: " + error.message());
        }
        // Directory order is unspecified; sorting gives the same report from run to run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // A file path made up from the entry's name lets parseCaptureFilePath judge it, so the
            // rules for strip folder names stay in one place. An entry such as notes.txt fails
            // there and is reported as a stray.
            const CaptureFilePath parsed = parseCaptureFilePath("strips/" + name + "/source.rgba");
            if (!parsed.valid || listedStrips.count(parsed.strip) == 0) {
                problems.push_back("strips/" + name +
                                   " is not in the manifest: it was left by an earlier capture or put there since");
            } else if (fs::is_symlink(fs::symlink_status(folder / "strips" / name, error))) {
                problems.push_back("strips/" + name + " is a symbolic link, not the folder the capture made");
            }
        }
    }
    // With symlink_status a link counts as present even when its target is gone.
    for (const char* picture : {"source.png", "selection.png"}) {
        if (listedPaths.count(picture) == 0 && fs::exists(fs::symlink_status(folder / picture, error))) {
            problems.push_back(std::string(picture) + " is not in the manifest: it was left by an earlier capture");
        }
    }
}

// The files of a capture or strip of `pixels` pixels, with their sizes (0
// for the record, whose size its own check judges).
struct ExpectedFile {
    std::string path;
    std::uint64_t bytes = 0;
};

// Four bytes a pixel for the source and one for the mask: 100 x 50 is 5,000 pixels, so 20,000 and
// 5,000 bytes. The prefix is empty for the whole, or a strip folder with its closing slash.
std::vector<ExpectedFile> filesOfCapture(const std::string& prefix, std::uint64_t pixels) {
    return {{prefix + "source.rgba", 4 * pixels}, {prefix + "selection.mask", pixels}, {prefix + "native-result.json"}};
}

// The manifest against the record of the whole, the strip layout and the
// strips' records. The walk goes over the strips the manifest lists, and
// names a run of strips it leaves out in one line: a record can claim
// billions of strips.
void checkLayout(const fs::path& folder, const CaptureManifest& manifest, const std::set<std::uint64_t>& listedStrips,
                 CaptureVerdict& verdict) {
    const auto width = static_cast<std::uint64_t>(verdict.width);
    const auto height = static_cast<std::uint64_t>(verdict.height);
    const std::string name = manifestFileName;
    const std::string capture = "the record's " + std::to_string(width) + " x " + std::to_string(height) + " capture";
    const toolcommon::Region& region = manifest.region;
    // A mismatch is noted and the checks go on; the sizes expected below follow the record, not
    // the region.
    if (region.width() != width || region.height() != height) {
        verdict.problems.push_back(name + "'s region " + std::to_string(region.left) + "," +
                                   std::to_string(region.top) + "," + std::to_string(region.right) + "," +
                                   std::to_string(region.bottom) + " is " + std::to_string(region.width()) + " x " +
                                   std::to_string(region.height()) + ", not " + capture);
    }
    // Only a capture above the limit gets a strip count here; otherwise verdict.strips keeps the
    // value it came with. A count of zero means there is no layout to compare with, so the rest is
    // skipped.
    if (width * height > maxCapturePixels) {
        verdict.strips = stripCount(width, height);
        if (verdict.strips == 0) {
            verdict.problems.push_back(noStripHoldsARow(width));
            return;
        }
    }
    const std::string whole =
        capture + (verdict.strips > 0 ? " in " + std::to_string(verdict.strips) + " strips" : std::string());
    // Compares the manifest with the record only. The bytes on disk are compared with the manifest
    // in checkByManifest, and the two checks together tie the files to the record.
    const auto checkListed = [&](const std::vector<ExpectedFile>& files) {
        for (const ExpectedFile& file : files) {
            const auto listed = std::find_if(manifest.files.begin(), manifest.files.end(),
                                             [&](const ManifestFile& entry) { return entry.path == file.path; });
            if (listed == manifest.files.end()) {
                verdict.problems.push_back(name + " does not list " + file.path + ", a file of " + whole);
            } else if (file.bytes != 0 && listed->bytes != file.bytes) {
                verdict.problems.push_back(name + " gives " + file.path + " " + sizeText(listed->bytes) + "; " +
                                           capture + " needs " + sizeText(file.bytes));
            }
        }
    };
    checkListed(filesOfCapture("", width * height));
    // With five strips, of which 2 and 4 are listed: at 2 the gap 1 to 1 is reported and next
    // becomes 3; at 4 the gap 3 to 3, and next becomes 5; after the loop 5 to 5 remains. This
    // needs the ascending order of the set.
    std::uint64_t next = 1; // the first strip not yet seen
    for (const std::uint64_t number : listedStrips) {
        // The numbers ascend, so the ones after this are out of range too.
        if (number > verdict.strips) {
            break; // each of its files is named below
        }
        if (number > next) {
            verdict.problems.push_back(name + " does not list " + stripSpan(next, number - 1) + " of " + whole);
        }
        next = number + 1;
        const std::string folderName = "strips/" + stripFolderName(number);
        const std::uint64_t rows = stripRows(width, height, number);
        checkListed(filesOfCapture(folderName + "/", width * rows));
        // The strip's record: a capture of the full width and its strip's rows.
        CaptureVerdict part;
        const std::string record = folderName + "/native-result.json";
        // The link test comes first so that && keeps the record from being opened through a link.
        // Such a link adds no problem here; digestInTurn names it when the manifest lists the
        // file.
        const bool usable = linkOnTheWay(folder, record).empty() && readRecordFile(folder / record, part);
        // The strip's record was read into a verdict of its own, so that its problems can be given
        // the strip's name before they join the whole's.
        for (const auto& problem : part.problems) {
            verdict.problems.push_back("strip " + stripFolderName(number) + ": " + problem);
        }
        if (usable &&
            (static_cast<std::uint64_t>(part.width) != width || static_cast<std::uint64_t>(part.height) != rows)) {
            verdict.problems.push_back("strip " + stripFolderName(number) + "'s record is of a " +
                                       std::to_string(part.width) + " x " + std::to_string(part.height) +
                                       " capture; the whole's strip " + std::to_string(number) + " is " +
                                       std::to_string(width) + " x " + std::to_string(rows));
        }
    }
    // next is one past the last listed strip in range, so what is left is the missing tail, or the
    // full range when no strip is listed.
    if (next <= verdict.strips) {
        verdict.problems.push_back(name + " does not list " + stripSpan(next, verdict.strips) + " of " + whole);
    }
    // The whole's files and the pictures have strip number 0 and pass. When the capture has no
    // strips, each strip file listed is reported here.
    for (const ManifestFile& entry : manifest.files) {
        if (parseCaptureFilePath(entry.path).strip > verdict.strips) {
            verdict.problems.push_back(name + " lists " + entry.path + ", which " + whole + " does not have");
        }
    }
}

} // namespace

void checkByManifest(const fs::path& folder, CaptureVerdict& verdict) {
    // Set before the first return, so that the verdict says how the folder was judged even if the
    // manifest cannot be read.
    verdict.byManifest = true;
    const std::optional<std::string> text = readManifestText(folder / manifestFileName, verdict.problems);
    if (!text) {
        return;
    }
    // `reading` must live to the end of the function: the manifest reference and the pointers in
    // the checks refer into it.
    ManifestReading reading = readCaptureManifest(*text);
    if (!reading.manifest) {
        verdict.problems.insert(verdict.problems.end(), reading.problems.begin(), reading.problems.end());
        return;
    }
    const CaptureManifest& manifest = *reading.manifest;

    // A set folds the several files of a strip into one number and keeps the numbers ascending, as
    // checkLayout's walk requires.
    std::set<std::uint64_t> listedStrips;
    std::set<std::string> listedPaths;
    for (const ManifestFile& file : manifest.files) {
        listedPaths.insert(file.path);
        if (const std::uint64_t strip = parseCaptureFilePath(file.path).strip; strip > 0) listedStrips.insert(strip);
    }
    // The layout check needs the record's width and height, so it is skipped when the record is
    // not usable. The search for strays and the checksums still run, so one bad record does not
    // hide other problems.
    if (linkOnTheWay(folder, "native-result.json").empty() &&
        readRecordFile(folder / "native-result.json", verdict, RecordOf::wholeInStrips)) {
        checkLayout(folder, manifest, listedStrips, verdict);
    }
    checkForStrays(folder, listedStrips, listedPaths, verdict.problems);

    // Every listed file read once, side by side: the whole's two pixel files
    // each on its own, the strips' files of each name in strip order (and
    // joined, to compare with the whole's), the rest together.
    std::vector<FileCheck> checks(manifest.files.size());
    // By index: 0 the whole's source, 1 its mask, 2 the strips' sources, 3 their masks, 4 the
    // rest. The choice of a joined digest below depends on these numbers.
    std::vector<FileCheck*> groups[5];
    std::vector<std::pair<std::uint64_t, FileCheck*>> stripSources;
    std::vector<std::pair<std::uint64_t, FileCheck*>> stripMasks;
    FileCheck* wholeSource = nullptr;
    FileCheck* wholeMask = nullptr;
    // A file goes into exactly one group, so no two tasks write to the same FileCheck.
    for (std::size_t i = 0; i < checks.size(); ++i) {
        FileCheck& check = checks[i];
        check.listed = &manifest.files[i];
        const CaptureFilePath path = parseCaptureFilePath(check.listed->path);
        if (path.strip == 0 && path.name == "source.rgba") {
            wholeSource = &check;
            groups[0].push_back(&check);
        } else if (path.strip == 0 && path.name == "selection.mask") {
            wholeMask = &check;
            groups[1].push_back(&check);
        } else if (path.strip > 0 && path.name == "source.rgba") {
            stripSources.emplace_back(path.strip, &check);
        } else if (path.strip > 0 && path.name == "selection.mask") {
            stripMasks.emplace_back(path.strip, &check);
        } else {
            groups[4].push_back(&check);
        }
    }
    // The manifest may list strips in any order, but the joined digest depends on the order of its
    // bytes. Pairs sort by strip number first; the numbers are distinct within a list, since a
    // path listed twice was refused.
    std::sort(stripSources.begin(), stripSources.end());
    std::sort(stripMasks.begin(), stripMasks.end());
    for (const auto& [strip, check] : stripSources) groups[2].push_back(check);
    for (const auto& [strip, check] : stripMasks) groups[3].push_back(check);
    Xxh128 joinedSources;
    Xxh128 joinedMasks;
    {
        // The inner scope also covers failure: if get throws, destroying the remaining futures
        // waits for their tasks, so none still runs when the groups, checks and digests they refer
        // to are destroyed.
        std::vector<std::future<void>> running;
        for (std::size_t g = 0; g < 5; ++g) {
            if (groups[g].empty()) continue;
            // Groups 2 and 3 each feed a digest of their own, and within a group the files are
            // read one after another, so neither digest is shared between threads.
            Xxh128* joined = g == 2 ? &joinedSources : g == 3 ? &joinedMasks : nullptr;
            running.push_back(std::async(
                std::launch::async, [&folder, &group = groups[g], joined] { digestInTurn(folder, group, joined); }));
        }
        // get waits for the task and rethrows whatever digestInTurn did not catch.
        for (auto& task : running) task.get();
    }

    bool everyFileMatches = true;
    // Goes in manifest order and gives a file one problem at most, the plainest first: a file cut
    // short is reported by its size, not by the checksum that differs as a result.
    for (const FileCheck& check : checks) {
        const ManifestFile& listed = *check.listed;
        if (!check.read) {
            verdict.problems.push_back(check.problem);
        } else if (check.found.bytes != listed.bytes) {
            verdict.problems.push_back(listed.path + " holds " + sizeText(check.found.bytes) + "; the manifest lists " +
                                       sizeText(listed.bytes));
        } else if (check.found.xxh128 != listed.xxh128) {
            verdict.problems.push_back(listed.path + " differs from the manifest in its content: its xxh128 is " +
                                       check.found.xxh128 + ", the manifest's " + listed.xxh128);
        } else {
            continue;
        }
        everyFileMatches = false;
    }
    // A whole that matches its manifest and strips that match theirs can
    // still be the strips joined out of order, or other bytes altogether.
    const auto allStrips = [&](const std::vector<std::pair<std::uint64_t, FileCheck*>>& parts) {
        // Zero strips means there is nothing to join.
        if (verdict.strips == 0 || parts.size() != verdict.strips) return false;
        // The list is sorted, so index i must hold strip i + 1. With 1, 2 and 4 listed for three
        // strips the count is right, but index 2 holds 4 and the set is refused.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].first != i + 1) return false;
        }
        return true;
    };
    // The joined digests can be compared only if all the files were read in full and match;
    // otherwise a damaged strip would be reported a second time as a wrong whole.
    if (everyFileMatches) {
        struct Whole {
            const FileCheck* file;
            const std::vector<std::pair<std::uint64_t, FileCheck*>>* parts;
            const Xxh128* joined;
        };
        for (const Whole& whole :
             {Whole{wholeSource, &stripSources, &joinedSources}, Whole{wholeMask, &stripMasks, &joinedMasks}}) {
            // An incomplete set of strips is passed over, because checkLayout has already named
            // what is missing.
            if (whole.file == nullptr || !allStrips(*whole.parts)) continue;
            const std::string joined = whole.joined->hex();
            // The strips went into this digest in order, so it equals the checksum of their bytes
            // laid end to end, wherever one strip stops and the next begins.
            if (joined != whole.file->found.xxh128) {
                const std::string& name = whole.file->listed->path;
                verdict.problems.push_back(name + " is not its strips' " + name +
                                           " files joined in order: its xxh128 is " + whole.file->found.xxh128 +
                                           ", the strips' joined " + joined);
            }
        }
    }
}

} // namespace verify
