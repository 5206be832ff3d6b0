/*
 * Builds the relative paths of a capture's files and takes such paths apart again. Both directions
 * use the tables of CaptureFiles.h and stripFolderName, so a change to either alters what is
 * written and what is accepted together. Strip number 0 stands for the whole in moduleFilePaths
 * and in a parsed path, but from stripNumber it is a refusal.
 */
#include "tools/capture-folder/CapturePaths.h"

#include <cstdio>

#include "tools/capture-folder/CaptureFiles.h"

namespace capturefolder {
namespace {

bool isCaptureFile(const std::string& name) {
    for (const CaptureFile& file : moduleFiles) {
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

std::string stripFolderName(std::uint64_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "%04llu", static_cast<unsigned long long>(number));
    return name;
}

std::string stripFolderPath(std::uint64_t number) {
    return std::string(stripsFolderName) + "/" + stripFolderName(number);
}

std::uint64_t stripNumber(const std::string& name) {
    // The format pads to at least four digits, and 19 digits stay below 10^19, so the number built
    // below cannot overflow 64 bits.
    if (name.size() < 4 || name.size() > 19) return 0;
    std::uint64_t number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Naming the number again refuses other spellings: 00001 gives 1, whose folder is 0001, so the
    // answer is 0, while 12345 comes back unchanged and is taken.
    return number != 0 && stripFolderName(number) == name ? number : 0;
}

std::vector<std::string> moduleFilePaths(std::uint64_t strip) {
    const std::string folder = strip == 0 ? std::string() : stripFolderPath(strip) + "/";
    std::vector<std::string> paths;
    for (const CaptureFile& file : moduleFiles) paths.push_back(folder + file.name);
    return paths;
}

std::vector<std::string> manifestFilePaths(std::uint64_t strips, bool pictures) {
    std::vector<std::string> paths = moduleFilePaths();
    for (std::uint64_t number = 1; number <= strips; ++number) {
        const std::vector<std::string> strip = moduleFilePaths(number);
        paths.insert(paths.end(), strip.begin(), strip.end());
    }
    if (pictures) paths.insert(paths.end(), pictureFileNames.begin(), pictureFileNames.end());
    return paths;
}

CaptureFilePath parseCaptureFilePath(const std::string& path) {
    if (isCaptureFile(path) || isPicture(path)) {
        return {true, 0, path};
    }
    const std::string prefix = std::string(stripsFolderName) + "/";
    // In strips/0012/source.rgba the prefix is 7 long and this slash is at 11, so the folder is
    // 0012. A deeper path leaves a slash in the name, which isCaptureFile then refuses.
    const std::size_t slash = path.find('/', prefix.size());
    if (path.compare(0, prefix.size(), prefix) != 0 || slash == std::string::npos) {
        return {};
    }
    const std::string name = path.substr(slash + 1);
    const std::uint64_t number = stripNumber(path.substr(prefix.size(), slash - prefix.size()));
    if (number == 0 || !isCaptureFile(name)) {
        return {};
    }
    return {true, number, name};
}

} // namespace capturefolder
