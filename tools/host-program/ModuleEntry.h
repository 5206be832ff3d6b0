// The module's entry point as the host program reaches it: natively the
// PluginMain linked into the program; in the Windows build the PluginMain
// of QuillbrookvantixNative.8be, loaded with LoadLibraryW as the host loads
// it, from beside the program or from `modulePath`.
#pragma once

#include <string>

#include "host/ExportRecord.h"
#include "simhost/ModuleFile.h"

namespace hostprogram {

using ModuleLoadError = simhost::ModuleLoadError;

// Throws ModuleLoadError. The module stays loaded until the program ends.
PluginMainProc loadModuleEntry(const std::string& modulePath);

} // namespace hostprogram
