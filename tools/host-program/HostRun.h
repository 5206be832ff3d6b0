// One capture as the host runs it: the simulated host's document built from a
// document file, the request from the command line, PluginMain called once
// with the start selector and timed, and what the host saw.
#pragma once

#include "host/ExportRecord.h"
#include "simhost/Document.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"

namespace hostprogram {

// The host's document: the planes as channels with ports, the transparency
// and selection where the file has them, the ICC profile where it has one.
// Samples of a 16-bit document are not offered (this host delivers 8-bit
// samples only); the module refuses such a document before reading any.
simhost::Document toSimulatedDocument(const document::Document& document);
// The same, taking the planes over instead of copying them.
simhost::Document toSimulatedDocument(document::Document&& document);

HostReport runModuleOnDocument(PluginMainProc pluginMain, const document::Document& document,
                      const HostCommandLine& commandLine);
HostReport runModuleOnDocument(PluginMainProc pluginMain, document::Document&& document,
                               const HostCommandLine& commandLine);

} // namespace hostprogram
