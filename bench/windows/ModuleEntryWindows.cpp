#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ModuleEntry.h"

namespace {

PluginMainProc loadModule() {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring path(self.data(), length);
    path.erase(path.find_last_of(L"\\/") + 1);
    path += L"QuillbrookvantixNative.8be";
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        throw std::runtime_error("cannot load QuillbrookvantixNative.8be beside the benchmark (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    FARPROC entry = GetProcAddress(module, "PluginMain");
    if (entry == nullptr) {
        throw std::runtime_error("QuillbrookvantixNative.8be has no PluginMain");
    }
    return reinterpret_cast<PluginMainProc>(reinterpret_cast<void*>(entry));
}

} // namespace

PluginMainProc moduleEntry() {
    static const PluginMainProc entry = loadModule(); // loaded once and kept, like the host does
    return entry;
}

const char* buildName() {
    return "windows";
}
