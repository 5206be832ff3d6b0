/*
 * Turns the text of a capture manifest into a CaptureManifest and back. Reading parses the JSON
 * once, then checks member by member, adding a line to one shared problems list for what is
 * refused and mostly going on, so one pass can report several problems. The manifest is given back
 * only when that list is still empty at the end. Writing builds the text by hand in a fixed order
 * and checks nothing. Both sides share manifestVersion, but the keys and the checksum's name are
 * spelled out in each and must change together.
 */
#include "tools/capture-folder/ManifestText.h"

#include <limits>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-folder/CapturePaths.h"
#include "tools/common/JsonString.h"
#include "tools/verify/JsonFields.h"

namespace capturefolder {
namespace {

// The harness's JSON reader (tools/verify/JsonValue.h), shared with the
// result record's check.
using verify::JsonError;
using verify::JsonFields;
using verify::JsonValue;
using verify::parseJson;
using verify::wholeNumber;

// ---- reading

const std::string damaged = std::string(manifestFileName) + " is damaged: ";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The range of a region's 32-bit sides.
constexpr std::int64_t lowestSide = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t highestSide = std::numeric_limits<std::int32_t>::max();

// A whole number in that range, checked while it is 64-bit.
std::optional<std::int32_t> coordinate(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::number) return std::nullopt;
    // The sign is taken off and the magnitude checked alone, since the two ends differ:
    // -2147483648 has the magnitude 2147483648, which is allowed, while 2147483648 without a sign
    // is one above the limit and refused.
    const bool negative = !value.text.empty() && value.text[0] == '-';
    JsonValue magnitude = value;
    if (negative) magnitude.text.erase(0, 1);
    const auto number = wholeNumber(magnitude);
    // lowestSide is negated in 64 bits; in 32 bits the result would not fit.
    const auto most = static_cast<std::uint64_t>(negative ? -lowestSide : highestSide);
    if (!number || *number > most) return std::nullopt;
    const auto side = static_cast<std::int64_t>(*number);
    return static_cast<std::int32_t>(negative ? -side : side);
}

bool isChecksum(const std::string& text) {
    // Capitals are refused: Xxh128 writes lowercase only, and one spelling for each checksum lets
    // two be compared as plain text.
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// An object's members against the keys it must have, each once: an unknown
// key and a missing one are each a problem of `what`.
JsonFields membersOf(const JsonValue& object, std::vector<const char*> keys, const std::string& what,
                     std::vector<std::string>& problems) {
    // The fields are returned even when keys are wrong, so the caller can still check the values
    // that are there. A missing key is reported here, which is why callers pass over a null
    // pointer without a message.
    JsonFields fields(object, std::move(keys));
    for (const std::string& name : fields.unexpected()) {
        problems.push_back(damaged + what + " has an unexpected key " + quoted(name));
    }
    for (const char* key : fields.missing()) problems.push_back(damaged + what + " has no " + quoted(key));
    return fields;
}

std::optional<ManifestInput> readInput(const JsonValue& value, const std::string& what,
                                       std::vector<std::string>& problems) {
    if (value.kind != JsonValue::Kind::object) {
        problems.push_back(damaged + what + " is not an object");
        return std::nullopt;
    }
    // The list may already hold problems of other members, so only growth counts: 3 before and 3
    // after gives the input, 3 before and 4 after gives none. An unexpected key alone is enough to
    // refuse it.
    const std::size_t before = problems.size();
    const JsonFields members = membersOf(value, {"path", "bytes"}, what, problems);
    ManifestInput input;
    if (const JsonValue* path = members["path"]) {
        if (path->kind == JsonValue::Kind::string) {
            input.path = path->text;
        } else {
            problems.push_back(damaged + what + "'s \"path\" is not a string");
        }
    }
    // A JSON null is a valid answer, for an input that is no plain file, and leaves bytes unset.
    // An absent key is not: membersOf has already reported it.
    if (const JsonValue* bytes = members["bytes"]; bytes != nullptr && bytes->kind != JsonValue::Kind::null) {
        input.bytes = wholeNumber(*bytes);
        if (!input.bytes) problems.push_back(damaged + what + "'s \"bytes\" is not a whole number");
    }
    return problems.size() == before ? std::optional(input) : std::nullopt;
}

std::optional<toolcommon::Region> readRegion(const JsonValue& value, std::vector<std::string>& problems) {
    if (value.kind != JsonValue::Kind::object) {
        problems.push_back(damaged + "\"region\" is not an object");
        return std::nullopt;
    }
    const std::size_t before = problems.size();
    const JsonFields members = membersOf(value, {"left", "top", "right", "bottom"}, "\"region\"", problems);
    toolcommon::Region region;
    const std::pair<const char*, std::int32_t*> sides[] = {
        {"left", &region.left}, {"top", &region.top}, {"right", &region.right}, {"bottom", &region.bottom}};
    for (const auto& [key, side] : sides) {
        const JsonValue* found = members[key];
        if (found == nullptr) continue;
        const auto number = coordinate(*found);
        if (number) {
            *side = *number;
        } else {
            problems.push_back(damaged + "\"region\"'s " + quoted(key) + " is not a whole number from " +
                               std::to_string(lowestSide) + " to " + std::to_string(highestSide));
        }
    }
    // Emptiness is judged only once all four sides were read; with one missing, the answer would
    // rest on a value the text never gave.
    if (problems.size() == before && region.empty()) {
        problems.push_back(damaged + "\"region\" is empty (right and bottom are exclusive)");
    }
    return problems.size() == before ? std::optional(region) : std::nullopt;
}

// What is wrong with a path that is not a capture's file.
std::string pathProblem(const std::string& path) {
    // This only words a refusal that parseCaptureFilePath has already made, so the order of the
    // tests picks the message, not the verdict: /../x is told as absolute, not as leaving the
    // folder.
    if (path.empty()) return "is empty";
    if (path[0] == '/' || path.find('\\') != std::string::npos || (path.size() > 1 && path[1] == ':')) {
        return "is absolute: a manifest lists files inside its folder";
    }
    // Whole parts are compared: strips/../x stops at its second part, while a..b is one part and
    // passes. Without a further slash, end becomes the size and start goes one past it, which ends
    // the loop.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return "leaves the capture folder";
        start = end + 1;
    }
    return "is not a file of a capture";
}

std::optional<ManifestFile> readFile(const JsonValue& value, std::size_t number, std::vector<std::string>& problems) {
    const std::string what = "\"files\" item " + std::to_string(number);
    if (value.kind != JsonValue::Kind::object) {
        problems.push_back(damaged + what + " is not an object");
        return std::nullopt;
    }
    const std::size_t before = problems.size();
    const JsonFields members = membersOf(value, {"path", "bytes", "xxh128"}, what, problems);
    ManifestFile file;
    if (const JsonValue* path = members["path"]) {
        if (path->kind != JsonValue::Kind::string) {
            problems.push_back(damaged + what + "'s \"path\" is not a string");
        } else if (!parseCaptureFilePath(path->text).valid) {
            // parseCaptureFilePath is the one judge of what may be listed, so a path it refuses
            // never reaches file.path.
            problems.push_back(damaged + what + "'s path " + quoted(path->text) + " " + pathProblem(path->text));
        } else {
            file.path = path->text;
        }
    }
    if (const JsonValue* bytes = members["bytes"]) {
        if (const auto size = wholeNumber(*bytes)) {
            file.bytes = *size;
        } else {
            problems.push_back(damaged + what + "'s \"bytes\" is not a whole number");
        }
    }
    if (const JsonValue* sum = members["xxh128"]) {
        if (sum->kind == JsonValue::Kind::string && isChecksum(sum->text)) {
            file.xxh128 = sum->text;
        } else {
            problems.push_back(damaged + what + "'s \"xxh128\" is not 32 lowercase hexadecimal digits");
        }
    }
    return problems.size() == before ? std::optional(file) : std::nullopt;
}

// ---- writing

using toolcommon::jsonString;

std::string inputText(const std::optional<ManifestInput>& input) {
    // null is for a capture without a mask. The image converts to a filled optional, so it is
    // written as an object, the one form readInput takes.
    if (!input) return "null";
    return "{\"path\": " + jsonString(input->path) +
           ", \"bytes\": " + (input->bytes ? std::to_string(*input->bytes) : std::string("null")) + "}";
}

} // namespace

ManifestReading readCaptureManifest(const std::string& text) {
    ManifestReading reading;
    std::vector<std::string>& problems = reading.problems;
    JsonValue root;
    try {
        root = parseJson(text);
    } catch (const JsonError& failure) {
        problems.push_back(damaged + "not JSON: " + failure.what());
        return reading;
    }
    if (root.kind != JsonValue::Kind::object) {
        problems.push_back(damaged + "not a JSON object");
        return reading;
    }
    // A key added to manifestText must be added here too, or the reader reports it as unexpected.
    const JsonFields members =
        membersOf(root, {"manifest", "tool", "image", "mask", "region", "checksum", "files"}, "the manifest", problems);
    // The version first: a manifest of another version is judged by nothing else.
    if (const JsonValue* version = members["manifest"]) {
        if (version->kind != JsonValue::Kind::number) {
            problems.push_back(damaged + "its \"manifest\" is not a version number");
        } else if (version->text != std::to_string(manifestVersion)) {
            // Assigning the list drops what membersOf has put there, as another version may have
            // other keys. The comparison is of text, so 1.0 counts as another version than 1.
            reading.problems = {std::string(manifestFileName) + " is of version " + version->text +
                                ", which this qbv-verify does not read (it reads version " +
                                std::to_string(manifestVersion) + ")"};
            return reading;
        }
    }
    CaptureManifest manifest;
    if (const JsonValue* tool = members["tool"]) {
        if (tool->kind == JsonValue::Kind::string) {
            manifest.tool = tool->text;
        } else {
            problems.push_back(damaged + "its \"tool\" is not a string");
        }
    }
    if (const JsonValue* image = members["image"]) {
        if (auto input = readInput(*image, "\"image\"", problems)) manifest.image = std::move(*input);
    }
    // null means no mask. A refused mask also leaves manifest.mask unset, and only the problem
    // line tells the two apart.
    if (const JsonValue* mask = members["mask"]; mask != nullptr && mask->kind != JsonValue::Kind::null) {
        manifest.mask = readInput(*mask, "\"mask\"", problems);
    }
    if (const JsonValue* region = members["region"]) {
        if (auto read = readRegion(*region, problems)) manifest.region = *read;
    }
    if (const JsonValue* checksum = members["checksum"]) {
        if (checksum->kind != JsonValue::Kind::string) {
            problems.push_back(damaged + "its \"checksum\" is not a string");
        } else if (checksum->text != "xxh128") {
            problems.push_back(std::string(manifestFileName) + "'s checksum " + quoted(checksum->text) +
                               " is not one this qbv-verify knows (it knows \"xxh128\")");
        }
    }
    if (const JsonValue* files = members["files"]) {
        if (files->kind != JsonValue::Kind::array) {
            problems.push_back(damaged + "its \"files\" is not a list");
        }
        for (std::size_t i = 0; i < files->items.size(); ++i) {
            auto file = readFile(files->items[i], i + 1, problems);
            if (!file) continue;
            bool twice = false;
            // Only files already taken are compared, so an item refused for its checksum does not
            // make a later one with the same path a duplicate. If items 1 and 3 are both sound and
            // name source.rgba, item 1 is kept and item 3 adds a problem.
            for (const auto& earlier : manifest.files) twice = twice || earlier.path == file->path;
            if (twice) {
                problems.push_back(damaged + "it lists " + file->path + " twice");
                continue;
            }
            manifest.files.push_back(std::move(*file));
        }
    }
    // Every return gives either a manifest or at least one problem, so a caller may test either.
    if (problems.empty()) {
        reading.manifest = std::move(manifest);
    }
    return reading;
}

std::string manifestText(const CaptureManifest& manifest) {
    const toolcommon::Region& r = manifest.region;
    std::string text = "{\n";
    text += "  \"manifest\": " + std::to_string(manifestVersion) + ",\n";
    text += "  \"tool\": " + jsonString(manifest.tool) + ",\n";
    text += "  \"image\": " + inputText(manifest.image) + ",\n";
    text += "  \"mask\": " + inputText(manifest.mask) + ",\n";
    text += "  \"region\": {\"left\": " + std::to_string(r.left) + ", \"top\": " + std::to_string(r.top) +
            ", \"right\": " + std::to_string(r.right) + ", \"bottom\": " + std::to_string(r.bottom) + "},\n";
    text += "  \"checksum\": \"xxh128\",\n";
    text += "  \"files\": [";
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        const ManifestFile& file = manifest.files[i];
        // The comma goes before each item but the first, so none follows the last, which JSON
        // would not allow.
        text += i == 0 ? "\n" : ",\n";
        text += "    {\"path\": " + jsonString(file.path) + ", \"bytes\": " + std::to_string(file.bytes) +
                ", \"xxh128\": " + jsonString(file.xxh128) + "}";
    }
    // An empty list closes at once as []; otherwise the bracket gets a line of its own.
    text += manifest.files.empty() ? "]\n" : "\n  ]\n";
    text += "}\n";
    return text;
}

} // namespace capturefolder
