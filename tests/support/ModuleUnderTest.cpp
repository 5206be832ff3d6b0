#include "tests/support/ModuleUnderTest.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace {

PluginMainProc loadModule() {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path.erase(path.find_last_of(L"\\/") + 1);
    path += L"QuillbrookvantixNative.8be";
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
        std::exit(2);
    }
    FARPROC entry = GetProcAddress(module, "PluginMain");
    if (entry == nullptr) {
        std::fprintf(stderr, "%ls has no PluginMain\n", path.c_str());
        std::exit(2);
    }
    return reinterpret_cast<PluginMainProc>(reinterpret_cast<void*>(entry));
}

} // namespace

PluginMainProc modulePluginMain() {
    static const PluginMainProc entry = loadModule(); // loaded once, never unloaded, like the host
    return entry;
}

#else
#include "entry/PluginMain.h"

PluginMainProc modulePluginMain() {
    return &PluginMain;
}
#endif
