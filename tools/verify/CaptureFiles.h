// The files of a capture folder, as the verifier knows them: what one
// capture writes (the whole's, and each strip's alike), the pictures and the
// manifest that the capture tool adds beside the whole, and the strip
// folders strips/0001, ... (StripLayout.h). The capture tool spells the
// names of the files it writes on its own, all but the manifest's, which it
// takes from here with the manifest's text (ManifestText.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace verify {

inline constexpr const char* sourceFileName = "source.rgba";
inline constexpr const char* maskFileName = "selection.mask";
inline constexpr const char* recordFileName = "native-result.json";
inline constexpr const char* sourcePictureName = "source.png";
inline constexpr const char* maskPictureName = "selection.png";
inline constexpr const char* manifestFileName = "capture-manifest.json";
inline constexpr const char* stripsFolderName = "strips";

// What one capture writes, in the manifest's order: the whole's files, and
// each strip's, with the bytes a pixel takes in each (0 for the record).
struct CaptureFile {
    const char* name;
    std::uint64_t bytesPerPixel;
};
inline constexpr std::array<CaptureFile, 3> captureFiles{{{sourceFileName, 4}, {maskFileName, 1}, {recordFileName, 0}}};

// The pictures, beside the whole only, in the manifest's order.
inline constexpr std::array<const char*, 2> pictureFileNames{sourcePictureName, maskPictureName};

// Whether `path` (relative to the capture folder, '/' between its parts) is
// a file a capture can have: one above, or a strip's capture file
// strips/NNNN/NAME, its folder named as stripFolderName names it; and, for
// a strip's file, which strip (from 1; 0 for the whole's files).
struct CaptureFilePath {
    bool valid = false;
    std::uint64_t strip = 0;
    std::string name; // source.rgba, ...
};
CaptureFilePath parseCaptureFilePath(const std::string& path);

// The strip whose folder under strips/ is `name` ("0001" is 1); 0 when no
// strip's folder has that name.
std::uint64_t stripNumber(const std::string& name);

} // namespace verify
