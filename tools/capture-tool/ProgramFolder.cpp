/*
 * Reads the link /proc/self/exe, which Linux points at the running executable, so the current
 * folder and argv[0] play no part.
 */
#include "tools/capture-tool/ProgramFolder.h"

#include <system_error>

#include "tools/capture-tool/RunEnding.h"

namespace capturetool {

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolFailure("cannot find this program's own folder");
    }
    return self.parent_path();
}

} // namespace capturetool
