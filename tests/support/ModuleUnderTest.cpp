#include "tests/support/ModuleUnderTest.h"

#if defined(_WIN32)
#include <cstdio>
#include <cstdlib>

#include "simhost/ModuleEntry.h"

PluginMainProc modulePluginMain() {
    try {
        return simhost::moduleEntry();
    } catch (const simhost::ModuleLoadError& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        std::exit(2);
    }
}

#else
#include "entry/PluginMain.h"

// The module's objects are part of this library (qbv_module), so the entry
// point is taken here rather than through qbv_module_entry, which would
// come after them on the link line.
PluginMainProc modulePluginMain() {
    return &PluginMain;
}
#endif
