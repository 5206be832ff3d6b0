// Windows program: one capture of the full-range CMYK document, carrying the
// real CMYK profile, through the real module and the system's colour engine,
// into OUTPUT_DIRECTORY. The native reference test runs it under Wine and
// compares source.rgba with Little CMS.
//
//   cmyk_capture_program OUTPUT_DIRECTORY
//
// Exit 0 when the capture succeeded and the host saw no broken contract;
// otherwise 1, with the module's message and the host's account on stderr.
#include <cstdio>
#include <exception>
#include <string>

#include "simhost/PercentEncoding.h"
#include "simhost/SimulatedHost.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/ModuleUnderTest.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        const auto profile = cmykpattern::readFileOrThrow(cmykpattern::realCmykProfilePath());
        simhost::SimulatedHost host{cmykpattern::fullRangeDocument(cmykpattern::fullRangeBounds, profile)};
        host.request() = simhost::Request{}
                             .outputDirectory(simhost::percentEncode(argv[1]))
                             .region(cmykpattern::fullRangeBounds)
                             .dirty(0)
                             .selection(0);
        const simhost::RunReport report = host.run(modulePluginMain());
        if (report.result != 0) {
            std::fprintf(stderr, "capture failed with %d: %s\n%s", report.result, report.message.c_str(),
                         host.describe().c_str());
            return 1;
        }
        if (!host.contractsKept()) {
            std::fprintf(stderr, "the host saw a broken contract\n%s", host.describe().c_str());
            return 1;
        }
        std::printf("captured the full-range document with its %zu-byte profile\n", profile.size());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
