// Where the tool finds the Windows host program (with the module beside it)
// and Wine's wrapper: in an installed tree, beside the tool's bin folder,
//
//   PREFIX/bin/qbv-capture
//   PREFIX/libexec/quillbrookvantix/qbv-host.exe, QuillbrookvantixNative.8be
//   PREFIX/libexec/quillbrookvantix/scripts/wine-run
//
// (what cmake --install puts there); otherwise, run from its build folder,
// the Windows build's and the source's, as the build wrote them in.
#pragma once

#include <filesystem>
#include <string>

namespace capturetool {

struct WindowsHostFiles {
    std::string hostProgram;
    std::string wineRun;
};

// toolFolder: the folder of the running qbv-capture.
WindowsHostFiles windowsHostFiles(const std::filesystem::path& toolFolder);

} // namespace capturetool
