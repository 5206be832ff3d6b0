/*
 * Hands out the PluginMain linked into this program and refuses a module path, having nothing to
 * load.
 */
#include "entry/PluginMain.h"
#include "tools/host-program/ModuleEntry.h"

namespace hostprogram {

PluginMainProc loadModuleEntry(const std::string& modulePath) {
    if (!modulePath.empty()) {
        throw ModuleLoadError("--module is for the Windows build; this host program has the module linked in");
    }
    return &PluginMain;
}

} // namespace hostprogram
