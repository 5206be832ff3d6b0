// Directory trees whose paths may be longer than the system's path limit
// (4,096 bytes natively): made, listed and removed one component at a
// time, relative to an open directory, so that no call ever sees the
// whole path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace reliability {

// A path from UTF-8 text.
std::filesystem::path pathFromUtf8(const std::string& utf8);

// Makes base/components[0]/components[1]/... as directories (UTF-8 names)
// and returns how many levels exist afterwards: all of them, unless the
// system refused a name or a depth.
std::size_t makeDirectories(const std::filesystem::path& base, const std::vector<std::string>& components);

// Every file (anything but a directory) below `root`, by its path relative
// to `root` (UTF-8, '/' between components), with its size.
std::map<std::string, std::uintmax_t> filesBelow(const std::filesystem::path& root);

// Removes `root` and everything below it.
void removeTree(const std::filesystem::path& root);

} // namespace reliability
