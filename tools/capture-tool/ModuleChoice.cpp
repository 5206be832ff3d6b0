/*
 * Settles what the report says of the module and what the host program is told to load. A native
 * host needs no file. Under Wine an empty `modulePath` leads to the file beside the host program,
 * which may be absent, while a named file must exist and be readable because its hash goes into
 * the line.
 */
#include "tools/capture-tool/ModuleChoice.h"

#include <filesystem>
#include <system_error>

#include "tools/capture-tool/WindowsNames.h"
#include "tools/common/Sha256.h"
#include "tools/common/WholeFile.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

constexpr const char* moduleFileName = "QuillbrookvantixNative.8be";

std::string describe(const fs::path& file) {
    std::error_code error;
    // With the error_code form, a path that cannot be reached counts as no regular file instead of
    // throwing another exception type.
    if (!fs::is_regular_file(file, error)) {
        throw ModuleChoiceError("the module file " + file.string() + " does not exist or is not a file");
    }
    try {
        return file.string() + " under Wine, SHA-256 " + toolcommon::fileSha256(file);
    } catch (const toolcommon::FileReadError& failure) {
        throw ModuleChoiceError(std::string("the module file: ") + failure.what());
    }
}

} // namespace

ModuleChoice chooseModule(const HostProgram& host, const std::string& modulePath) {
    if (!host.underWine) {
        return {"linked into the native host program", {}};
    }
    if (modulePath.empty()) {
        // The host program's own default, which it reports on itself when the file is not there.
        const fs::path beside = fs::absolute(fs::path(host.program)).parent_path() / moduleFileName;
        std::error_code error;
        if (!fs::is_regular_file(beside, error)) {
            return {beside.string() + " under Wine (not there: the host program loads what it finds)", {}};
        }
        return {describe(beside), {}};
    }
    // The path is made absolute and tidied by its text alone: /a/b/../m becomes /a/m, with no link
    // looked at. The report names this path, the host program gets Wine's view of it.
    const fs::path file = fs::absolute(fs::path(modulePath)).lexically_normal();
    return {describe(file), wineView(file)};
}

} // namespace capturetool
