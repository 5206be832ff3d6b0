// The checks every output folder passes before the run starts: the system
// takes its path with the longest name the run gives below it, it can be
// written, and the module can take its name (under Wine, as Windows names
// it, through the locale).
#pragma once

#include <filesystem>

#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

// Refuses the folder at the absolute path `path` when the run cannot use it.
// Throws OutputFolderError.
void checkOutputFolderUsable(const std::filesystem::path& path, bool underWine);

// The folder at `path`, open for the run. Throws OutputFolderError.
toolcommon::UniqueDescriptor openOutputFolder(const std::filesystem::path& path);

} // namespace capturetool
