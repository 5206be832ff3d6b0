#include "tools/verify/CaptureFolder.h"

#include <fstream>
#include <iterator>

#include "tools/verify/ResultRecord.h"

namespace verify {
namespace {

constexpr std::uintmax_t maxRecordBytes = 4096; // far more than any record the module writes

// Reads the record's four keys into the verdict; false when it cannot be used.
bool checkRecord(const std::filesystem::path& path, CaptureVerdict& verdict) {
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
    RecordVerdict record = checkResultRecord(text);
    verdict.width = record.width;
    verdict.height = record.height;
    verdict.problems.insert(verdict.problems.end(), record.problems.begin(), record.problems.end());
    return record.usable;
}

void checkPixelFile(const std::filesystem::path& folder, const char* name, std::uint64_t expected,
                    bool recordUsable, const std::filesystem::path& record, CaptureVerdict& verdict) {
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
    std::error_code timeError;
    const auto pixelTime = std::filesystem::last_write_time(path, timeError);
    const auto recordTime = std::filesystem::last_write_time(record, timeError);
    if (!timeError && pixelTime > recordTime) {
        verdict.problems.push_back(std::string(name) +
                                   " is newer than the result record: the record was left by an earlier capture");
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
    const bool usable = checkRecord(record, verdict);
    const auto pixels = static_cast<std::uint64_t>(verdict.width * verdict.height);
    checkPixelFile(folder, "source.rgba", 4 * pixels, usable, record, verdict);
    checkPixelFile(folder, "selection.mask", pixels, usable, record, verdict);
    verdict.consistent = verdict.problems.empty();
    return verdict;
}

} // namespace verify
