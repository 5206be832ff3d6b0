/*
 * Reads back what a capture left in its output directory and judges it byte for byte. Both
 * assertions take one snapshot through OutputFiles::in, where an absent file is an empty optional.
 * That never equals a byte vector, so one comparison catches a missing file as well as wrong
 * content, and describe then puts what was found into the message.
 */
#include "tests/reliability/OutputFiles.h"

#include "simhost/ExpectedOutput.h"
#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

namespace reliability {

namespace {

// The error_code overload makes a path that cannot be examined yield nullopt instead of throwing.
// A directory standing in the file's place gives nullopt too.
std::optional<Bytes> regularFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return readFileBytes(path);
}

std::string describe(const std::optional<Bytes>& file) {
    if (!file) {
        return "no file";
    }
    std::string text = std::to_string(file->size()) + " bytes";
    // Short enough to quote whole: earlierRecord, at 51 bytes, is shown as text, larger pixel data
    // by its size alone.
    if (file->size() <= 80) {
        text += " \"" + std::string(file->begin(), file->end()) + "\"";
    }
    return text;
}

} // namespace

void placeEarlierRecord(const fs::path& directory) {
    writeFileBytes(directory / "native-result.json", earlierRecord);
}

// The record is compared byte for byte, so key order and the lack of spaces matter. A 16 by 16
// region gives {"ok":true,"width":16,"height":16,"protocol":1}.
CaptureOutput expectedOutput(const CaptureScenario& scenario) {
    const std::int32_t width = scenario.region.right - scenario.region.left;
    const std::int32_t height = scenario.region.bottom - scenario.region.top;
    return CaptureOutput{simhost::expectedSourcePixels(scenario.document, scenario.region),
                         simhost::expectedSelectionMask(scenario.document, scenario.region, true),
                         R"({"ok":true,"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) +
                             R"(,"protocol":1})"};
}

OutputFiles OutputFiles::in(const fs::path& directory) {
    return OutputFiles{regularFile(directory / "source.rgba"), regularFile(directory / "selection.mask"),
                       regularFile(directory / "native-result.json")};
}

testing::AssertionResult nothingWrittenOverEarlierRecord(const fs::path& directory) {
    const OutputFiles files = OutputFiles::in(directory);
    // The array ends in a NUL that is not part of the record: 52 chars give 51 bytes.
    const Bytes earlier(std::begin(earlierRecord), std::end(earlierRecord) - 1);
    // The pixel files are tested for presence, so even an empty one fails.
    if (files.source || files.mask || files.record != earlier) {
        return testing::AssertionFailure()
               << "source.rgba: " << describe(files.source) << "; selection.mask: " << describe(files.mask)
               << "; native-result.json: " << describe(files.record);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult outputIs(const fs::path& directory, const CaptureOutput& expected) {
    const OutputFiles files = OutputFiles::in(directory);
    const Bytes record(expected.record.begin(), expected.record.end());
    if (files.source != expected.source || files.mask != expected.mask || files.record != record) {
        return testing::AssertionFailure()
               << "source.rgba: " << describe(files.source) << " (" << expected.source.size()
               << " expected); selection.mask: " << describe(files.mask) << " (" << expected.mask.size()
               << " expected); native-result.json: " << describe(files.record) << " (\"" << expected.record
               << "\" expected)";
    }
    return testing::AssertionSuccess();
}

} // namespace reliability
