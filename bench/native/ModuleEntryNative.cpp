/*
 * Supplies the address of the directly linked PluginMain and this build's name.
 */
#include "bench/ModuleEntry.h"
#include "entry/PluginMain.h"

PluginMainProc moduleEntry() {
    return &PluginMain;
}

const char* buildName() {
    return "native";
}
