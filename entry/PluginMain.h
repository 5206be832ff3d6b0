// The module's one entry point, as the host calls it.
#pragma once

#include <cstdint>

#include "host/ExportRecord.h"

#if defined(_WIN32)
#define QBV_EXPORT __declspec(dllexport)
#else
#define QBV_EXPORT
#endif

// Writes *result on every call (0, or the failure's result code) and never
// touches *data. Start runs the whole capture; prepare asks for no buffer
// memory; every other selector does nothing. No exception leaves it.
extern "C" QBV_EXPORT void PluginMain(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t* data,
                                      std::int16_t* result);
