/*
 * Loads the module from its file through loadModuleEntry: a given path is loaded on each call, the
 * copy beside the program once.
 */
#include <windows.h>

#include <vector>

#include "simhost/ModuleEntry.h"

namespace simhost {
namespace {

std::wstring widen(const std::string& text) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) {
        throw ModuleLoadError("the module path cannot be converted: " + text);
    }
    // `needed` counts the terminating null because the length passed is -1, so "abc" needs 4; the
    // string built from the buffer stops before it.
    std::vector<wchar_t> wide(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), needed);
    return std::wstring(wide.data());
}

} // namespace

PluginMainProc moduleEntry(const std::string& modulePath) {
    if (!modulePath.empty()) {
        return loadModuleEntry(widen(modulePath));
    }
    // Loaded once and kept, like the host does.
    static const PluginMainProc beside = loadModuleEntry(besideThisProgram(moduleFileName));
    return beside;
}

bool moduleLinkedIn() {
    return false;
}

const char* buildName() {
    return "windows";
}

} // namespace simhost
