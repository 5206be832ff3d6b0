/*
 * Loads the module as a DLL at run time and hands back the address of its PluginMain export. An
 * empty path selects the default module in this program's own folder; a failed load or lookup
 * throws ModuleLoadError.
 */
#include <windows.h>

#include <vector>

#include "tools/host/ModuleEntry.h"

namespace qbv::host {
namespace {

std::wstring widen(const std::string& text) {
    // The length -1 makes the count include the terminating null, so the text in wide ends with
    // one.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) {
        throw ModuleLoadError("the module path cannot be converted: " + text);
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), needed);
    return std::wstring(wide.data());
}

std::wstring besideThisProgram(const wchar_t* name) {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring path(self.data(), length);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + name;
}

} // namespace

PluginMainProc loadModuleEntry(const std::string& modulePath) {
    const std::wstring path =
        modulePath.empty() ? besideThisProgram(L"QuillbrookvantixNative.8be") : widen(modulePath);
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        throw ModuleLoadError("cannot load the module " + std::string(path.begin(), path.end()) + " (error " +
                              std::to_string(GetLastError()) + ")");
    }
    FARPROC entry = GetProcAddress(module, "PluginMain");
    if (entry == nullptr) {
        throw ModuleLoadError("the module has no PluginMain export");
    }
    return reinterpret_cast<PluginMainProc>(reinterpret_cast<void*>(entry));
}

} // namespace qbv::host
