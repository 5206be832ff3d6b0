#include "tests/support/ModuleUnderTest.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include "simhost/ModuleFile.h"

namespace {

PluginMainProc loadModule() {
    try {
        return simhost::loadModuleEntry(simhost::besideThisProgram(simhost::moduleFileName));
    } catch (const simhost::ModuleLoadError& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        std::exit(2);
    }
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
