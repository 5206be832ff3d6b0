// Everything a directory holds, for comparing what is on disk before and
// after a capture: each entry's name with the whole content of a regular
// file, or the marker text for anything else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using DirectoryContents = std::map<std::string, std::vector<std::uint8_t>>;

// The content recorded for an entry that is not a regular file (a directory,
// or natively a symbolic link), so that such entries still take part in
// comparisons. Under Wine a link to a device looks like a regular file: do not
// take the contents of a directory that holds one.
inline const std::vector<std::uint8_t> notARegularFile{'<', 'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e', '>'};

DirectoryContents directoryContents(const std::filesystem::path& directory);

// One line per entry with its size, and the first bytes of small files: for
// failure messages.
std::string describe(const DirectoryContents& contents);
