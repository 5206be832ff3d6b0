// The module under test, reached the way the host reaches it (through
// simhost/ModuleEntry.h, as the harness programs reach it): natively the
// linked-in PluginMain, in the Windows build QuillbrookvantixNative.8be
// loaded from beside the test program with LoadLibraryW and GetProcAddress.
#pragma once

#include "host/ExportRecord.h"

// The module's entry point; a test fails (and the program stops) if the
// module cannot be loaded or has no PluginMain.
PluginMainProc modulePluginMain();
