/*
 * Returns the address of the linked-in PluginMain and throws ModuleLoadError when a module path is
 * given.
 */
#include "entry/PluginMain.h"
#include "tools/host/ModuleEntry.h"

namespace qbv::host {

PluginMainProc loadModuleEntry(const std::string& modulePath) {
    if (!modulePath.empty()) {
        throw ModuleLoadError("--module is for the Windows build; this host program has the module linked in");
    }
    return &PluginMain;
}

} // namespace qbv::host
