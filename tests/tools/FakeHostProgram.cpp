// A stand-in for the Windows host program, for the capture tool's tests of
// the ways a run of it can end. QBV_FAKE_HOST names the way:
//
//   silent       prints nothing and exits 1, as when Wine does not start a program
//   silent-once  the same on its first run, and a refusal report on the next
//   own-error    the start line, a message of its own, exit 2
//   crash        the start line and the PluginMain call line, then a fault
//
// Each run adds a line to the file QBV_FAKE_HOST_RUNS (a path as this
// program sees it), which counts them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostReport.h"

namespace {

// Counts this run; returns how many runs there were before it.
int countRun() {
    const char* path = std::getenv("QBV_FAKE_HOST_RUNS");
    if (path == nullptr) {
        return 0;
    }
    int before = 0;
    if (std::FILE* file = std::fopen(path, "rb")) {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) before += c == '\n';
        std::fclose(file);
    }
    if (std::FILE* file = std::fopen(path, "ab")) {
        std::fputs("run\n", file);
        std::fclose(file);
    }
    return before;
}

} // namespace

int main() {
    const char* way = std::getenv("QBV_FAKE_HOST");
    const std::string ending = way != nullptr ? way : "";
    const int before = countRun();
    if (ending == "silent" || (ending == "silent-once" && before == 0)) {
        return 1;
    }
    hostprogram::announceStart();
    if (ending == "own-error") {
        std::fputs("qbv-host: cannot read the document file\n", stderr);
        return 2;
    }
    if (ending == "crash") {
        hostprogram::announcePluginMainCall();
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    hostprogram::HostReport report;
    report.result = -30904;
    report.message = "Selection port unavailable";
    const std::string text = hostprogram::formatHostReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 1;
}
