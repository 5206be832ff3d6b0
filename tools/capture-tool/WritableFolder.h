// Whether a folder can be written into, by its path, as the system tells it.
#pragma once

#include <sys/statvfs.h>

#include <filesystem>

namespace capturetool {

// Why the folder at `path` cannot be written into: it cannot be reached, is
// no folder (ENOTDIR), this user may not write or enter it, or its file
// system's figures cannot be had; 0 when none of these, and then `room`
// holds those figures (its statvfs).
int whyFolderUnwritable(const std::filesystem::path& path, struct statvfs& room);

} // namespace capturetool
