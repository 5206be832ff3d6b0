#include <stdexcept>

#include "bench/ModuleEntry.h"
#include "simhost/ModuleFile.h"

PluginMainProc moduleEntry() {
    // Loaded once and kept, like the host does.
    static const PluginMainProc entry = simhost::loadModuleEntry(simhost::besideThisProgram(simhost::moduleFileName));
    return entry;
}

const char* buildName() {
    return "windows";
}
