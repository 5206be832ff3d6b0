// The folder this program runs from, where its samples and the native host
// program lie beside it.
#pragma once

#include <filesystem>

namespace capturetool {

// Throws ToolFailure (RunEnding.h) when /proc does not say.
std::filesystem::path programFolder();

} // namespace capturetool
