/*
 * Finds the module beside the running program and turns its exported PluginMain into a callable
 * pointer, reporting a failed load or a missing export as ModuleLoadError.
 */
#include "simhost/ModuleFile.h"

#include <windows.h>

#include <vector>

namespace simhost {

namespace {

// For messages: the path with anything outside ASCII shown as '?'.
std::string printable(const std::wstring& path) {
    std::string text;
    for (const wchar_t c : path) {
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return text;
}

} // namespace

std::wstring besideThisProgram(const wchar_t* fileName) {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring path(self.data(), length);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + fileName;
}

PluginMainProc loadModuleEntry(const std::wstring& path) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        throw ModuleLoadError("cannot load the module " + printable(path) + " (error " +
                              std::to_string(GetLastError()) + ")");
    }
    FARPROC entry = GetProcAddress(module, "PluginMain");
    if (entry == nullptr) {
        throw ModuleLoadError("the module " + printable(path) + " has no PluginMain export");
    }
    // Going through void* avoids the compiler's warning about a cast between unlike function
    // types.
    return reinterpret_cast<PluginMainProc>(reinterpret_cast<void*>(entry));
}

} // namespace simhost
