// The module's PluginMain: natively the linked-in function, in the Windows
// build QuillbrookvantixNative.8be loaded from beside this program with
// LoadLibraryW and GetProcAddress, the way the host loads it.
#pragma once

#include "host/ExportRecord.h"

// Throws std::runtime_error when the module cannot be loaded.
PluginMainProc moduleEntry();

// Which build this is, for the report ("native" or "windows").
const char* buildName();
