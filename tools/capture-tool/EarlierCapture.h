// What an earlier capture left in an output folder, surveyed as the run
// takes the folder, without following a symbolic link and without changing
// anything: whatever is there by a capture's name must be what a capture
// writes, since the new capture replaces it whole.
#pragma once

#include <filesystem>
#include <string>

namespace capturetool {

// Whether the folder open as `fd` (at `folder`, for the messages) holds an
// earlier capture's files. Throws OutputFolderError for what is there by a
// capture's name that no capture writes (a link, a folder, a strip folder
// holding another file, a file system mounted there), which this run would
// not replace.
bool holdsEarlierCapture(int fd, const std::filesystem::path& folder);

// Whether `name` is the name of a file a capture leaves at the top of its folder.
bool isCaptureFileName(const std::string& name);

} // namespace capturetool
