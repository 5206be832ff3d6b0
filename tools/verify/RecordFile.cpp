/*
 * Loads a result record from disk under a size limit, has checkResultRecord judge the text, and
 * copies sizes and problems into the folder's verdict.
 */
#include "tools/verify/RecordFile.h"

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/common/WholeFile.h"

namespace verify {

using capturefolder::recordFileName;

namespace {

constexpr std::uintmax_t maxRecordBytes = 4096; // far more than any record the module writes

} // namespace

bool readRecordFile(const std::filesystem::path& path, CaptureVerdict& verdict, RecordOf of) {
    std::error_code error;
    // With an error code a missing file does not throw, so it becomes a problem line like the
    // others.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        verdict.problems.push_back(std::string("no result record (") + recordFileName +
                                   "): no capture has finished in this folder");
        return false;
    }
    if (size > maxRecordBytes) {
        verdict.problems.push_back("the result record is malformed: " + std::to_string(size) +
                                   " bytes is far too long for a record");
        return false;
    }
    // The limit is passed again because the file can grow after its size was taken.
    const toolcommon::FileContents<std::string> read = toolcommon::tryReadFile(path, maxRecordBytes);
    if (!read.whole()) {
        verdict.problems.push_back("the result record cannot be read");
        return false;
    }
    RecordVerdict record = checkResultRecord(read.bytes, of);
    verdict.width = record.width;
    verdict.height = record.height;
    verdict.problems.insert(verdict.problems.end(), record.problems.begin(), record.problems.end());
    // True does not mean free of problems: a record with an extra key adds a line above and still
    // returns true.
    return record.usable;
}

} // namespace verify
