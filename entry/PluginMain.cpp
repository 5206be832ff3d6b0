/*
 * Routes the host's selector; the start call runs inside a catch-all, because an exception must
 * not cross the C boundary, and its failure becomes the result code.
 */
#include "entry/PluginMain.h"

#include <exception>

#include "entry/FailureReport.h"
#include "entry/StartSequence.h"

extern "C" QBV_EXPORT void PluginMain(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t* /*data*/,
                                      std::int16_t* result) {
    *result = noErr;
    switch (selector) {
    case exportSelectorStart: {
        try {
            runStartCall(exportRecord);
        } catch (...) {
            reportFailureToHost(exportRecord, result, std::current_exception());
        }
        return;
    }
    case exportSelectorPrepare: {
        exportRecord->maxData = 0;
        return;
    }
    default: return;
    }
}

// Stops the build if the signature differs from PluginMainProc.
static_assert(std::is_same_v<decltype(&PluginMain), PluginMainProc>);
