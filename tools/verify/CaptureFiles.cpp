/*
 * Decides from the text of a path alone, without touching the disk, whether it names a file of the
 * whole, a file of a numbered strip, or neither.
 */
#include "tools/verify/CaptureFiles.h"

#include "tools/verify/StripLayout.h"

namespace verify {
namespace {

bool isCaptureFile(const std::string& name) {
    for (const CaptureFile& file : captureFiles) {
        if (name == file.name) return true;
    }
    return false;
}

bool isPicture(const std::string& name) {
    for (const char* picture : pictureFileNames) {
        if (name == picture) return true;
    }
    return false;
}

} // namespace

std::uint64_t stripNumber(const std::string& name) {
    // Nineteen digits stay below 10^19, which 64 bits hold, so the sum below cannot overflow.
    if (name.size() < 4 || name.size() > 19) return 0;
    std::uint64_t number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Only the spelling that stripFolderName gives counts: "00001" also adds up to 1, but is not
    // the folder "0001".
    return number != 0 && stripFolderName(number) == name ? number : 0;
}

CaptureFilePath parseCaptureFilePath(const std::string& path) {
    if (isCaptureFile(path) || isPicture(path)) {
        return {true, 0, path};
    }
    const std::string prefix = std::string(stripsFolderName) + "/";
    const std::size_t slash = path.find('/', prefix.size());
    if (path.compare(0, prefix.size(), prefix) != 0 || slash == std::string::npos) {
        return {};
    }
    const std::string name = path.substr(slash + 1);
    const std::uint64_t number = stripNumber(path.substr(prefix.size(), slash - prefix.size()));
    // The name is all that follows the second slash, so a file nested deeper matches no capture
    // file.
    if (number == 0 || !isCaptureFile(name)) {
        return {};
    }
    return {true, number, name};
}

} // namespace verify
