// What a capture folder holds at its top, by name and by role: the module's
// files (the two pixel files and the record, which each strip of a capture
// in strips holds too), the pictures, the manifest, the strips folder and the
// host program's log. Every list of a capture's files is taken from the one
// table below, by role, in the order its user gives the roles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace capturefolder {

inline constexpr const char* sourceFileName = "source.rgba";
inline constexpr const char* maskFileName = "selection.mask";
inline constexpr const char* recordFileName = "native-result.json";
inline constexpr const char* sourcePictureName = "source.png";
inline constexpr const char* maskPictureName = "selection.png";
inline constexpr const char* manifestFileName = "capture-manifest.json";
inline constexpr const char* stripsFolderName = "strips";
inline constexpr const char* hostLogFileName = "host-program.log";

// The start of the name of the private folder inside a capture folder in
// which qbv-capture builds a capture (".qbv-build-XXXXXX"): no capture uses
// such a name, and a capture in the folder ignores it.
inline constexpr char buildFolderPrefix[] = ".qbv-build-";

enum class FileRole {
    pixels,   // a pixel file the module writes
    record,   // the result record the module writes last
    picture,  // a PNG of a pixel file, which the tool makes of the whole only
    manifest, // what the tool writes last of all (ManifestText.h)
    strips,   // the folder of the strips' folders, strips/0001, ... (CapturePaths.h)
    hostLog,  // the host program's output, kept where its run failed
};

struct CaptureFile {
    const char* name;
    FileRole role;
    std::uint64_t bytesPerPixel; // a pixel file's; 0 for every other
};

// Everything at the top of a capture folder: first the files a manifest
// lists, in its order, then the rest.
inline constexpr std::array<CaptureFile, 8> folderEntries{{
    {sourceFileName, FileRole::pixels, 4},
    {maskFileName, FileRole::pixels, 1},
    {recordFileName, FileRole::record, 0},
    {sourcePictureName, FileRole::picture, 0},
    {maskPictureName, FileRole::picture, 0},
    {manifestFileName, FileRole::manifest, 0},
    {stripsFolderName, FileRole::strips, 0},
    {hostLogFileName, FileRole::hostLog, 0},
}};

// How many entries have `role`.
constexpr std::size_t entriesWith(FileRole role) {
    std::size_t count = 0;
    for (const CaptureFile& entry : folderEntries) count += entry.role == role ? 1 : 0;
    return count;
}

// The entries of the roles given, role by role in that order, each role's
// in the table's order.
template <FileRole... roles>
constexpr auto entriesOf() {
    std::array<CaptureFile, (entriesWith(roles) + ... + 0)> chosen{};
    std::size_t next = 0;
    for (const FileRole role : {roles...}) {
        for (const CaptureFile& entry : folderEntries) {
            if (entry.role == role) chosen[next++] = entry;
        }
    }
    return chosen;
}

// The names alone of the same.
template <FileRole... roles>
constexpr auto namesOf() {
    constexpr auto entries = entriesOf<roles...>();
    std::array<const char*, entries.size()> names{};
    for (std::size_t i = 0; i < entries.size(); ++i) names[i] = entries[i].name;
    return names;
}

// The files one capture of the module writes, in the manifest's order: the
// whole's of a capture in one piece, and each strip's.
inline constexpr auto moduleFiles = entriesOf<FileRole::pixels, FileRole::record>();

// The pictures, beside the whole only, in the manifest's order.
inline constexpr auto pictureFileNames = namesOf<FileRole::picture>();

// A pixel file with the bytes each pixel takes in it.
struct PixelFile {
    const char* name;
    std::uint64_t bytesPerPixel;
};

// The module's two pixel files, in the manifest's order.
inline constexpr auto pixelFiles = [] {
    constexpr auto entries = entriesOf<FileRole::pixels>();
    std::array<PixelFile, entries.size()> files{};
    for (std::size_t i = 0; i < entries.size(); ++i) files[i] = {entries[i].name, entries[i].bytesPerPixel};
    return files;
}();

} // namespace capturefolder
