/*
 * Widens a given module path from the ANSI code page and has simhost load that file, or the one
 * beside the program when the path is empty.
 */
#include <windows.h>

#include <vector>

#include "tools/host-program/ModuleEntry.h"

namespace hostprogram {
namespace {

std::wstring widen(const std::string& text) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) {
        throw ModuleLoadError("the module path cannot be converted: " + text);
    }
    // The length of -1 makes `needed` include the terminating zero, on which building the string
    // from a bare pointer relies.
    std::vector<wchar_t> wide(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), needed);
    return std::wstring(wide.data());
}

} // namespace

PluginMainProc loadModuleEntry(const std::string& modulePath) {
    return simhost::loadModuleEntry(modulePath.empty() ? simhost::besideThisProgram(simhost::moduleFileName)
                                                       : widen(modulePath));
}

} // namespace hostprogram
