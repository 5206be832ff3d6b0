// The folders of an --out path that are missing, made for the run, and
// removed again when it leaves nothing in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace capturetool {

// Makes the folders of `given` that are missing, its parents first, each
// with mkdir (which never follows a link at the name it makes), and gives
// those it made, the outermost first. A folder made by another process
// meanwhile is taken as found. Throws OutputFolderError, and then removes
// again what it made.
std::vector<std::filesystem::path> makeMissingFolders(const std::string& given);

// Removes the folders `made` (the outermost first) that are empty, the
// innermost first: one the run left something in stays, with all above it.
void removeMadeFolders(const std::vector<std::filesystem::path>& made) noexcept;

} // namespace capturetool
