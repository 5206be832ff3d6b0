/*
 * Gives callers the PluginMain linked into this program, and refuses a module path because there
 * is no file to load.
 */
#include "entry/PluginMain.h"
#include "simhost/ModuleEntry.h"

namespace simhost {

PluginMainProc moduleEntry(const std::string& modulePath) {
    if (!modulePath.empty()) {
        throw ModuleLoadError("the module is linked into this program; it loads no module file");
    }
    return &PluginMain;
}

bool moduleLinkedIn() {
    return true;
}

const char* buildName() {
    return "native";
}

} // namespace simhost
