/*
 * Judges whether a resolved output folder can take a capture, and opens it. The checks go from the
 * system to the module: the length of the path, the right to write, then the name as the module
 * will be given it. Under Wine that means Windows' names, the locale and the encoded length;
 * natively it means UTF-8 and the encoded length. The first check that fails throws, and none of
 * them changes the disk.
 */
#include "tools/capture-tool/OutputFolderChecks.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "simhost/PercentEncoding.h"
#include "tools/capture-tool/LocaleProblem.h"
#include "tools/capture-tool/OutputFolderError.h"
#include "tools/capture-tool/WindowsNames.h"
#include "tools/common/Thousands.h"

namespace fs = std::filesystem;

namespace capturetool {
namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

// The module's rules for the folder's name under Wine: Windows' names, the
// locale, the length of the name it is sent.
void checkWindowsCanName(const fs::path& path) {
    if (const std::string problem = windowsNameProblem(path.string()); !problem.empty()) {
        throw OutputFolderError("the module under Wine cannot write into " + path.string() +
                                " as it is named: " + problem + "; rename the folder, or use --native");
    }
    if (const std::string problem = localeProblem(path.string()); !problem.empty()) {
        throw OutputFolderError("the module under Wine cannot write into " + path.string() + ": " + problem);
    }
    // Z: is the drive Wine gives to the root by default, so /srv/a is sent as Z:/srv/a. The length
    // is judged after the encoding, since an escaped byte takes three characters and a short path
    // can grow past the limit.
    const std::string encoded = simhost::percentEncode("Z:" + path.string());
    if (const std::string problem = encodedLengthProblem(encoded); !problem.empty()) {
        throw OutputFolderError("the module cannot take the output folder " + path.string() + ": " + problem +
                                "; give a folder with a shorter path");
    }
}

} // namespace

void checkOutputFolderUsable(const fs::path& path, bool underWine) {
    // The longest name a run gives a file below the folder: an earlier capture's strip, set aside in the
    // build folder during the swap.
    constexpr std::string_view longestFile = "/.qbv-build-XXXXXX/retiring/strips/0001/capture-manifest.json";
    // The longest name is 61 bytes, so with Linux's PATH_MAX of 4096 a folder path of 4034 bytes
    // still passes and one of 4035 does not. Checked here, this cannot surface halfway through the
    // swap.
    if (path.string().size() + longestFile.size() > PATH_MAX - 1) {
        throw OutputFolderError("the output folder's path is " + toolcommon::withThousands(path.string().size()) +
                                " bytes, and with the names of the capture's files (" + std::string(longestFile) +
                                " is " + std::to_string(longestFile.size()) + ") it passes the " +
                                toolcommon::withThousands(PATH_MAX - 1) + " this system takes for a path: " +
                                systemText(ENAMETOOLONG) + "; give a folder with a shorter path: " + path.string());
    }
    // Making an entry in a folder takes both the write and the search right. AT_EACCESS asks for
    // the effective user, by whom the later opens are judged, where a plain access() asks for the
    // real one.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw OutputFolderError("the output folder " + path.string() + " cannot be written: " + systemText(errno));
    }
    // The locale matters only under Wine. Natively the path is sent without a drive, and its UTF-8
    // is checked before its length, so a name with both problems is told as the first.
    if (underWine) {
        checkWindowsCanName(path);
    } else if (const std::string name = utf8Problem(path.string()); !name.empty()) {
        throw OutputFolderError("the module cannot write into " + path.string() + " as it is named: " + name +
                                "; rename the folder");
    } else if (const std::string length = encodedLengthProblem(simhost::percentEncode(path.string()));
               !length.empty()) {
        throw OutputFolderError("the module cannot take the output folder " + path.string() + ": " + length +
                                "; give a folder with a shorter path");
    }
}

toolcommon::UniqueDescriptor openOutputFolder(const fs::path& path) {
    // Reading is the only way to open a folder, and is enough for calls relative to it.
    // O_DIRECTORY fails if the path has become something else since the checks, and O_CLOEXEC
    // keeps the descriptor out of programs this one executes.
    toolcommon::UniqueDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) throw OutputFolderError("cannot open the output folder " + path.string() + ": " + systemText(errno));
    return folder;
}

} // namespace capturetool
