// The names in a folder held open by descriptor, for the code that walks the
// output and build folders relative to the descriptors it holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace capturetool {

// The names in the folder open as `fd`, sorted, without . and ..; none, with
// errno set, when it cannot be read. `fd` stays open and its position is
// left as it was found.
std::optional<std::vector<std::string>> namesInFolder(int fd);

} // namespace capturetool
