// Under Wine, a name that is not ASCII reaches Windows only through a UTF-8
// locale: Wine converts this machine's names by the locale's character set.
#pragma once

#include <string>

namespace capturetool {

// What keeps the path `path` from reaching Windows as it is named, with the
// remedy; empty when nothing does (it is ASCII, or the locale is UTF-8).
std::string localeProblem(const std::string& path);

} // namespace capturetool
