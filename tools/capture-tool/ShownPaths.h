// A folder this run reaches by a path through a descriptor it holds
// (/proc/PID/fd/N), and its name for people: every message of the run shows
// the name.
#pragma once

#include <filesystem>
#include <string>

namespace capturetool {

// Shows `held` as `shown` in every message of the run (withShownPaths). One
// at a time, the last one given.
void showHeldPathAs(const std::filesystem::path& held, const std::filesystem::path& shown);
// `text` with the held path, wherever it stands, in its shown form.
std::string withShownPaths(const std::string& text);

} // namespace capturetool
