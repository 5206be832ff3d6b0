// qbv-host: runs one capture of a document file through the simulated host
// and the module, exactly as the host would, and prints the host's report
// (HostReport.h); with --strip, one capture for each strip from the one
// document, each strip's report printed and flushed as soon as it is known.
// Exit 0 when the module succeeded and kept every host contract (every
// strip), 1 when it did not, 2 when the capture could not be run at all.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "simhost/ModuleEntry.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"
#include "tools/host-program/HostRun.h"
#include "tools/host-program/SrgbProfile.h"
#include "tools/version/ProgramVersion.h"

int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-host")) {
        return 0;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    hostprogram::HostCommandLine commandLine;
    try {
        commandLine = hostprogram::parseArguments(arguments);
    } catch (const hostprogram::CommandLineError& failure) {
        hostprogram::announceStart(); // it ran: a bad command line is not one to retry
        std::fprintf(stderr, "%s%s (--help for the options)\n", hostprogram::hostMessagePrefix, failure.what());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(hostprogram::hostUsage().c_str(), stdout);
        return 0;
    }
    try {
        hostprogram::announceStart();
        const auto readStart = std::chrono::steady_clock::now();
        const document::MappedDocument document(commandLine.documentPath);
        const auto readTime = std::chrono::steady_clock::now() - readStart;
        if (!commandLine.modulePath.empty() && simhost::moduleLinkedIn()) {
            throw simhost::ModuleLoadError(
                "--module is for the Windows build; this host program has the module linked in");
        }
        const PluginMainProc entry = simhost::moduleEntry(commandLine.modulePath);
        const hostprogram::SrgbProfileUse srgb = hostprogram::colourEngineSrgbProfile();
        const auto documentNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(readTime).count();
        auto print = [&](hostprogram::HostReport report) {
            report.documentNanoseconds = documentNanoseconds;
            report.srgbProfile = srgb.path;
            report.srgbProfileOrigin = srgb.origin;
            const std::string text = hostprogram::formatHostReport(report);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            return report.result == 0 && report.contractsKept;
        };
        if (!commandLine.strips.empty()) {
            const bool allKept = hostprogram::runStripsOnDocument(
                entry, document, commandLine, [&](const hostprogram::HostReport& report) { print(report); });
            return allKept ? 0 : 1;
        }
        return print(hostprogram::runModuleOnDocument(entry, document, commandLine)) ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s%s\n", hostprogram::hostMessagePrefix, failure.what());
        return 2;
    }
}
