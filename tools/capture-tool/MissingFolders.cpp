/*
 * Makes the missing folders of a path and takes them away again. The path is walked upwards to the
 * first name that exists, and the folders below it are then made from the outside in. Only those
 * this process really made are listed, and the list drives the removal, which uses rmdir alone and
 * so cannot take a folder with something in it.
 */
#include "tools/capture-tool/MissingFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/capture-tool/FileKind.h"
#include "tools/capture-tool/OutputFolderError.h"

namespace fs = std::filesystem;

namespace capturetool {
namespace {

// The folders of `name` that are missing, the outermost first.
std::vector<fs::path> missingFolders(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::vector<fs::path> missing;
    // With only "out" there, "out/a/b" collects out/a/b and out/a, then stops; the reversal puts
    // out/a first. A relative path can also end at an empty parent.
    for (fs::path at = name; !at.empty();) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) == 0 || errno != ENOENT) break; // the mkdir below names another cause
        missing.push_back(at);
        const fs::path parent = at.parent_path();
        if (parent == at) break;
        at = parent;
    }
    std::reverse(missing.begin(), missing.end());
    return missing;
}

} // namespace

std::vector<fs::path> makeMissingFolders(const std::string& given) {
    std::vector<fs::path> made;
    const auto undo = [&made] {
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
    };
    for (const fs::path& folder : missingFolders(given)) {
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
            continue;
        }
        // Saved at once, because lstat and the rmdir calls in undo can set errno anew.
        const int error = errno;
        struct stat status {};
        // A folder found here is not put in `made`, so no removal touches it. By lstat, a symbolic
        // link does not pass as a folder.
        if (error == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        undo();
        throw OutputFolderError(
            "cannot create the output folder " + given + ": " + folder.string() + ": " + std::strerror(error) +
            (error == EEXIST ? " (" + describeFileKind(status.st_mode) + ", made during the run)" : ""));
    }
    return made;
}

void removeMadeFolders(const std::vector<fs::path>& made) noexcept {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        // A folder that stays keeps its parents from being empty, so going on would be pointless.
        if (::rmdir(folder->c_str()) != 0) break;
    }
}

} // namespace capturetool
