// A stand-in for the host program, built natively and for Windows, for the
// capture tool's tests of the endings of a run. It takes the host
// program's command line (one piece, or --strip for each strip) and writes
// into each output folder what the module writes for a capture (zero
// pixels), without running the module. QBV_FAKE_HOST names the behaviour:
//
//   silent       prints nothing and exits 1, as when Wine does not start a program
//   silent-once  the same on its first run, and a refusal report on the next
//   own-error    the start line, a message of its own, exit 2
//   succeed      a capture of every strip (or the one piece), each reported
//   refuse       a refusal report ("Selection port unavailable"); the default
//   crash        the call line, then a fault (natively SIGABRT)
//   stop         exit 3 without the call line
//   contract     the capture written, reported with a broken host contract
//   short        the capture written with source.rgba a byte short, reported as a success
//   wait         the call line, then QBV_FAKE_HOST_WAITING made, then it waits
//                until it is killed
//   wait-with-child  natively: as wait, having started a process of its own
//                that waits too
//
// In strips, every behaviour after succeed acts after QBV_FAKE_HOST_AFTER strips
// (default 0) have been captured and reported. After a capture that
// succeeded whole, QBV_FAKE_HOST_BLOCK names a folder it makes in the output
// folder (in strips the whole's, two above a strip's), to block what the
// tool writes there next.
//
// Each run adds a line to the file QBV_FAKE_HOST_RUNS (a path as this
// program sees it), which counts them.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/document/DocumentFile.h"
#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostCommandLine.h"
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

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// A file of `bytes` zero bytes (sparse where the file system can).
bool writeZeros(const std::string& path, long bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = true;
    if (bytes > 0) {
        written = std::fseek(file, bytes - 1, SEEK_SET) == 0 && std::fputc(0, file) != EOF;
    }
    return std::fclose(file) == 0 && written;
}

// What the module writes for a width x height capture, the record last.
bool writeCapture(const std::string& encodedFolder, long width, long height, bool shortSource) {
    const std::string folder = percentDecoded(encodedFolder) + "/";
    if (!writeZeros(folder + "source.rgba", 4 * width * height - (shortSource ? 1 : 0)) ||
        !writeZeros(folder + "selection.mask", width * height)) {
        return false;
    }
    std::FILE* record = std::fopen((folder + "native-result.json").c_str(), "wb");
    if (record == nullptr) {
        return false;
    }
    std::fprintf(record, "{\"ok\":true,\"width\":%ld,\"height\":%ld,\"protocol\":1}", width, height);
    return std::fclose(record) == 0;
}

void print(const hostprogram::HostReport& report) {
    const std::string text = hostprogram::formatHostReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Makes the folder QBV_FAKE_HOST_BLOCK names in `folder`, when it names one.
void blockInto(const std::string& folder) {
    const char* name = std::getenv("QBV_FAKE_HOST_BLOCK");
    if (name == nullptr || *name == '\0') {
        return;
    }
    const std::string path = folder + "/" + name;
#ifdef _WIN32
    CreateDirectoryA(path.c_str(), nullptr);
#else
    ::mkdir(path.c_str(), 0755);
#endif
}

[[noreturn]] void waitToBeKilled() {
    if (const char* marker = std::getenv("QBV_FAKE_HOST_WAITING")) {
        if (std::FILE* file = std::fopen(marker, "wb")) {
            std::fputs("waiting\n", file);
            std::fclose(file);
        }
    }
    for (;;) {
#ifdef _WIN32
        Sleep(INFINITE);
#else
        ::pause();
#endif
    }
}

// Under Wine a fault, which Wine ends the program for; natively SIGABRT,
// which the sanitizers do not take over as they do a fault.
[[noreturn]] void crash() {
#ifdef _WIN32
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#endif
    std::abort();
}

// One capture (a strip, or the one piece) as `ending` says, or as
// a success when `ending` is "succeed". Returns the exit code to end with,
// or -1 to go on to the next strip.
int captureOne(const std::string& ending, const toolcommon::Region& region, const std::string& encodedFolder,
               std::int64_t strip) {
    if (ending == "stop") {
        return 3;
    }
    hostprogram::announcePluginMainCall();
    if (ending == "crash") {
        crash();
    }
    if (ending == "wait") {
        waitToBeKilled();
    }
#ifndef _WIN32
    if (ending == "wait-with-child") {
        // A process of its own, as a host program that starts a helper would have.
        if (::fork() == 0) {
            for (;;) ::pause();
        }
        waitToBeKilled();
    }
#endif
    hostprogram::HostReport report;
    report.strip = strip;
    report.width = std::int64_t{region.right} - region.left;
    report.height = std::int64_t{region.bottom} - region.top;
    if (ending == "refuse") {
        report.result = -30904;
        report.message = "Selection port unavailable";
        print(report);
        return 1;
    }
    if (!writeCapture(encodedFolder, static_cast<long>(report.width), static_cast<long>(report.height),
                      ending == "short")) {
        std::fprintf(stderr, "%scannot write into %s\n", hostprogram::hostMessagePrefix,
                     percentDecoded(encodedFolder).c_str());
        return 2;
    }
    if (ending == "contract") {
        report.contractsKept = false;
        report.violations.emplace_back("the stand-in's broken contract: a suite was acquired and not released");
        print(report);
        return 1;
    }
    print(report);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const char* behaviour = std::getenv("QBV_FAKE_HOST");
    const std::string ending = behaviour != nullptr && *behaviour != '\0' ? behaviour : "refuse";
    const char* afterText = std::getenv("QBV_FAKE_HOST_AFTER");
    const long after = afterText != nullptr ? std::strtol(afterText, nullptr, 10) : 0;
    const int before = countRun();
    if (ending == "silent" || (ending == "silent-once" && before == 0)) {
        return 1;
    }
    hostprogram::announceStart();
    if (ending == "own-error") {
        std::fprintf(stderr, "%scannot read the document file\n", hostprogram::hostMessagePrefix);
        return 2;
    }
    const std::string acts = ending == "silent-once" ? "refuse" : ending;
    try {
        const hostprogram::HostCommandLine commandLine =
            hostprogram::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (commandLine.strips.empty()) {
            const toolcommon::Region region =
                commandLine.region
                    ? *commandLine.region
                    : toolcommon::Region::wholeOf(document::readDocumentFile(commandLine.documentPath).bounds);
            const int code = captureOne(acts, region, commandLine.encodedOutputDirectory, 0);
            if (code < 0) blockInto(percentDecoded(commandLine.encodedOutputDirectory));
            return code < 0 ? 0 : code;
        }
        for (std::size_t i = 0; i < commandLine.strips.size(); ++i) {
            const hostprogram::StripRequest& strip = commandLine.strips[i];
            const std::string now = static_cast<long>(i) < after ? "succeed" : acts;
            const int code =
                captureOne(now, strip.region, strip.encodedOutputDirectory, static_cast<std::int64_t>(i + 1));
            if (code >= 0) {
                return code;
            }
        }
        blockInto(percentDecoded(commandLine.strips.back().encodedOutputDirectory) + "/../..");
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s%s\n", hostprogram::hostMessagePrefix, failure.what());
        return 2;
    }
}
