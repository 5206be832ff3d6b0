// One capture as the host runs it: the simulated host's document built from a
// document file, the request from the command line, PluginMain called once
// with the start selector and timed, and what the host saw.
#pragma once

#include "host/ExportRecord.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace hostprogram {

// Runs one capture of `document` (its planes are taken over by the host).
HostReport runModuleOnDocument(PluginMainProc pluginMain, document::Document document,
                               const HostCommandLine& commandLine);

} // namespace hostprogram
