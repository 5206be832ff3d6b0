// The names in a folder (POSIX), the one listing of the tools and the
// benchmarks: by a descriptor held open, for the code that walks the output
// and build folders relative to the descriptors it holds, or by path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toolcommon {

// The names in the folder open as `fd`, sorted, without . and ..; none, with
// errno set, when it cannot be read. `fd` stays open; the listing starts
// from the folder's first entry whatever `fd` read before.
std::optional<std::vector<std::string>> namesInFolder(int fd);

// The names in the folder at `path`, as above; none, with errno set, when it
// cannot be opened or read. A symbolic link at `path` is followed.
std::optional<std::vector<std::string>> namesInFolder(const std::filesystem::path& path);

} // namespace toolcommon
