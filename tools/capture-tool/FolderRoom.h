// Whether the file system of an output folder has room for a capture.
#pragma once

#include <cstdint>
#include <filesystem>

namespace capturetool {

// Refuses the folder open as `descriptor` (at `path`, for the messages)
// whose file system lacks `bytes` or `files` free; `besideEarlier` when the
// capture is built beside an earlier one, which stays until the new one
// replaces it. Throws OutputFolderError.
void checkFolderRoom(int descriptor, const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t files,
                     bool besideEarlier);

} // namespace capturetool
