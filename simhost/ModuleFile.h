// The module file reached the way the host reaches it, in the Windows build:
// LoadLibraryW of the .8be, then GetProcAddress of "PluginMain". The module
// stays loaded until the process ends, as in the host.
#pragma once

#include <stdexcept>
#include <string>

#include "host/ExportRecord.h"

namespace simhost {

class ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name under which the module is built and installed.
inline constexpr wchar_t moduleFileName[] = L"QuillbrookvantixNative.8be";

// The path of `fileName` in the folder of the running program.
std::wstring besideThisProgram(const wchar_t* fileName);

// The entry point of the module at `path`. Throws ModuleLoadError, with the
// system's error code, when it cannot be loaded or exports no PluginMain.
PluginMainProc loadModuleEntry(const std::wstring& path);

} // namespace simhost
