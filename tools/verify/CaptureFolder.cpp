#include "tools/verify/CaptureFolder.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "tools/verify/JsonValue.h"

namespace qbv::verify {
namespace {

constexpr std::int64_t maxCapturePixels = 16777216;
constexpr std::uintmax_t maxRecordBytes = 4096; // far more than any record the module writes

// A whole number as the record writes it: digits only, at least 1, in range.
std::optional<std::int64_t> positiveInteger(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::number || value.text.empty() || value.text.size() > 9) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char c : value.text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > maxCapturePixels) {
        return std::nullopt;
    }
    return number;
}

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
    JsonValue record;
    try {
        record = parseJson(text);
    } catch (const JsonError& failure) {
        verdict.problems.push_back(std::string("the result record is malformed: ") + failure.what());
        return false;
    }
    if (record.kind != JsonValue::Kind::object) {
        verdict.problems.push_back("the result record is malformed: it is not a JSON object");
        return false;
    }
    const JsonValue* ok = nullptr;
    const JsonValue* width = nullptr;
    const JsonValue* height = nullptr;
    const JsonValue* protocol = nullptr;
    for (const auto& [key, value] : record.members) {
        if (key == "ok") ok = &value;
        else if (key == "width") width = &value;
        else if (key == "height") height = &value;
        else if (key == "protocol") protocol = &value;
        else verdict.problems.push_back("the result record has an unexpected key \"" + key + "\"");
    }
    const std::size_t before = verdict.problems.size();
    if (ok == nullptr) {
        verdict.problems.push_back("the result record has no \"ok\"");
    } else if (ok->kind != JsonValue::Kind::boolean || !ok->boolean) {
        verdict.problems.push_back("the result record's \"ok\" is not true");
    }
    if (protocol == nullptr) {
        verdict.problems.push_back("the result record has no \"protocol\"");
    } else if (protocol->kind != JsonValue::Kind::number || protocol->text != "1") {
        verdict.problems.push_back("the result record's \"protocol\" is not 1");
    }
    std::optional<std::int64_t> w;
    std::optional<std::int64_t> h;
    if (width == nullptr) {
        verdict.problems.push_back("the result record has no \"width\"");
    } else if (!(w = positiveInteger(*width))) {
        verdict.problems.push_back("the result record's \"width\" is not a whole number from 1 to 16777216");
    }
    if (height == nullptr) {
        verdict.problems.push_back("the result record has no \"height\"");
    } else if (!(h = positiveInteger(*height))) {
        verdict.problems.push_back("the result record's \"height\" is not a whole number from 1 to 16777216");
    }
    if (w && h && *w * *h > maxCapturePixels) {
        verdict.problems.push_back("the result record's " + std::to_string(*w) + " x " + std::to_string(*h) +
                                   " is more than the 16777216 pixels a capture holds");
        return false;
    }
    if (w && h) {
        verdict.width = *w;
        verdict.height = *h;
    }
    return verdict.problems.size() == before && w && h;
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

} // namespace qbv::verify
