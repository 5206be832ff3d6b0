// The paths of a capture's files, relative to the capture folder with '/'
// between their parts: the whole's files at the top (CaptureFiles.h), and
// each strip's module files in its own folder strips/0001, strips/0002, ...
// (StripLayout.h cuts the strips).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capturefolder {

// "0001" for strip 1: the name of its folder under strips/.
std::string stripFolderName(std::uint64_t number);

// "strips/0001" for strip 1.
std::string stripFolderPath(std::uint64_t number);

// The strip whose folder under strips/ is `name` ("0001" is 1); 0 when no
// strip's folder has that name.
std::uint64_t stripNumber(const std::string& name);

// The module's files of strip `number` (from 1), strips/0001/source.rgba
// ..., or of the whole for 0, in the manifest's order.
std::vector<std::string> moduleFilePaths(std::uint64_t strip = 0);

// The files a manifest lists, in its order: the whole's module files; each
// of `strips` strips' (none for a capture in one piece); the pictures when
// `pictures`.
std::vector<std::string> manifestFilePaths(std::uint64_t strips, bool pictures);

// Whether `path` is a file a capture can have: the whole's module file or
// picture, or a strip's module file strips/NNNN/NAME, its folder named as
// stripFolderName names it; and, for a strip's file, which strip (from 1; 0
// for the whole's files).
struct CaptureFilePath {
    bool valid = false;
    std::uint64_t strip = 0;
    std::string name; // source.rgba, ...
};
CaptureFilePath parseCaptureFilePath(const std::string& path);

} // namespace capturefolder
