// Captures as the host runs them: the simulated host's document built from a
// document file, the request from the command line, PluginMain called once
// with the start selector for each capture and timed, and what the host saw.
#pragma once

#include <functional>

#include "host/ExportRecord.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace hostprogram {

// Runs one capture of `document` (its planes are taken over by the host).
HostReport runModuleOnDocument(PluginMainProc pluginMain, document::ImageDocument document,
                               const HostCommandLine& commandLine);

// Runs one capture of `document` for each of the command line's strips, in
// order, the host's document made once for them all; hands each strip's
// report (its `strip` counted from 1) to `reportStrip` as soon as the call
// returns. The first strip that fails, or breaks a host contract, is the
// last one run. True when every strip succeeded and kept every contract.
bool runStripsOnDocument(PluginMainProc pluginMain, document::ImageDocument document,
                         const HostCommandLine& commandLine, const std::function<void(const HostReport&)>& reportStrip);

// The same on a mapped document file: the host's channels read its planes
// where the file holds them, so `document` must outlive the call.
HostReport runModuleOnDocument(PluginMainProc pluginMain, const document::MappedDocument& document,
                               const HostCommandLine& commandLine);
bool runStripsOnDocument(PluginMainProc pluginMain, const document::MappedDocument& document,
                         const HostCommandLine& commandLine, const std::function<void(const HostReport&)>& reportStrip);

} // namespace hostprogram
