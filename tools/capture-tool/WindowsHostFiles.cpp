/*
 * Picks the installed host program and wrapper when the tool runs from an installed tree,
 * otherwise the paths compiled in.
 */
#include "tools/capture-tool/WindowsHostFiles.h"

#include <system_error>

namespace capturetool {

WindowsHostFiles windowsHostFiles(const std::filesystem::path& toolFolder) {
    const std::filesystem::path installed = toolFolder.parent_path() / "libexec" / "quillbrookvantix";
    std::error_code error;
    // The error_code overload makes a failed lookup count as not installed instead of throwing.
    if (toolFolder.filename() == "bin" && std::filesystem::is_regular_file(installed / "qbv-host.exe", error)) {
        return {(installed / "qbv-host.exe").string(), (installed / "scripts" / "wine-run").string()};
    }
    return {QBV_WINDOWS_HOST_PROGRAM, QBV_WINE_RUN};
}

} // namespace capturetool
