#include "tools/verify/CaptureFolder.h"

#include <fstream>
#include <iterator>

#include "tools/verify/ResultRecord.h"
#include "tools/verify/StripLayout.h"

namespace verify {
namespace {

constexpr std::uintmax_t maxRecordBytes = 4096; // far more than any record the module writes

// Reads the record's four keys into the verdict; false when it cannot be used.
bool checkRecord(const std::filesystem::path& path, CaptureVerdict& verdict, RecordOf of = RecordOf::oneCapture) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        verdict.problems.push_back("no result record (native-result.json): no capture has finished in this folder");
        return false;
    }
    if (size > maxRecordBytes) {
        verdict.problems.push_back("the result record is malformed: " + std::to_string(size) +
                                   " bytes is far too long for a record");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        verdict.problems.push_back("the result record cannot be read");
        return false;
    }
    RecordVerdict record = checkResultRecord(text, of);
    verdict.width = record.width;
    verdict.height = record.height;
    verdict.problems.insert(verdict.problems.end(), record.problems.begin(), record.problems.end());
    return record.usable;
}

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

// The whole of a capture in strips, whose record `verdict` holds.
void checkStrips(const std::filesystem::path& folder, CaptureVerdict& verdict) {
    const auto width = static_cast<std::uint64_t>(verdict.width);
    const auto height = static_cast<std::uint64_t>(verdict.height);
    const std::filesystem::path record = folder / "native-result.json";
    verdict.strips = stripCount(width, height);
    if (verdict.strips == 0) {
        verdict.problems.push_back("the result record's width " + std::to_string(width) +
                                   " is more than the 16777216 pixels a capture holds: no strip can hold a row");
        return;
    }
    for (std::uint64_t number = 1; number <= verdict.strips; ++number) {
        const std::string name = "strip " + stripFolderName(number);
        const std::filesystem::path strip = folder / "strips" / stripFolderName(number);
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
}

} // namespace

CaptureVerdict verifyCaptureFolder(const std::filesystem::path& folder) {
    CaptureVerdict verdict;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        verdict.problems.push_back("no such folder");
        return verdict;
    }
    const std::filesystem::path record = folder / "native-result.json";
    if (std::filesystem::is_directory(folder / "strips", error)) {
        CaptureVerdict whole;
        if (checkRecord(record, whole, RecordOf::wholeInStrips) &&
            static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height) > maxCapturePixels) {
            checkStrips(folder, whole);
            const auto pixels = static_cast<std::uint64_t>(whole.width) * static_cast<std::uint64_t>(whole.height);
            checkPixelFile(folder, "source.rgba", 4 * pixels, true, record, whole);
            checkPixelFile(folder, "selection.mask", pixels, true, record, whole);
            whole.consistent = whole.problems.empty();
            return whole;
        }
    }
    const bool usable = checkRecord(record, verdict);
    const auto pixels = static_cast<std::uint64_t>(verdict.width * verdict.height);
    checkPixelFile(folder, "source.rgba", 4 * pixels, usable, record, verdict);
    checkPixelFile(folder, "selection.mask", pixels, usable, record, verdict);
    verdict.consistent = verdict.problems.empty();
    return verdict;
}

} // namespace verify
