// Whether Windows, as the module under Wine sees a folder of this machine
// ("Z:" and its absolute path), can name that folder as it is. Windows drops
// a trailing dot or space from a name, takes some characters as syntax and
// some names as devices, so a folder that breaks one of its rules is either
// refused by the module with no word of why or, worse, silently another one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace capturetool {

// A path of this machine as the module under Wine sees it: on Wine's drive Z:.
inline std::string wineView(const std::filesystem::path& path) {
    return "Z:" + path.string();
}

// The most bytes the module takes for its percent-encoded output folder.
inline constexpr std::size_t maxEncodedFolderBytes = 16'000;

// The first rule of Windows naming that the absolute path `path` breaks, in
// words that name the component and the rule; empty when it breaks none.
std::string windowsNameProblem(const std::string& path);

// The first name in the absolute path `path` that is not UTF-8, which the
// module refuses in both builds; empty when every one is.
std::string utf8Problem(const std::string& path);

// The first rule the output folder `encoded` (percent-encoded, as the module
// receives it) breaks of the module's length limit; empty when it keeps it.
std::string encodedLengthProblem(const std::string& encoded);

} // namespace capturetool
