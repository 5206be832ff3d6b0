// The module's entry point as the harness programs (the host program, the
// benchmark) reach it: natively the PluginMain linked into the program; in
// the Windows build the PluginMain of QuillbrookvantixNative.8be, loaded
// with LoadLibraryW as the host loads it (ModuleFile.h), from beside the
// program or from `modulePath`. Its own library, qbv_module_entry: natively
// the program links the module itself, which the simulated host never does.
#pragma once

#include <string>

#include "host/ExportRecord.h"
#include "simhost/ModuleFile.h"

namespace simhost {

// Throws ModuleLoadError. The module stays loaded until the program ends;
// the one beside the program is loaded once, on the first call that
// succeeds. Natively `modulePath` must be empty: the module is linked in.
PluginMainProc moduleEntry(const std::string& modulePath = {});

// Whether the module is linked into this program (the native build) rather
// than loaded from its file.
bool moduleLinkedIn();

// Which build this is, for reports: "native" or "windows".
const char* buildName();

} // namespace simhost
