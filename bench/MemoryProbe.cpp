/*
 * Measures how far one capture raises the process's memory, in a fresh child so that earlier runs
 * do not colour the figure. measurePeakGrowth is the parent's side: it starts the child, waits,
 * and reads one number from the result file. runMemoryProbe is the child's side: it prepares the
 * capture, takes the memory before and after one run and writes the difference. The exit code and
 * that file are all the parent takes from the child.
 */
#include "bench/MemoryProbe.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/CaptureCase.h"
#include "bench/ChildProcess.h"
#include "bench/OutputDirectory.h"
#include "bench/ProcessMemory.h"
#include "bench/RuntimeFiles.h"
#include "simhost/ModuleEntry.h"

#if !defined(_WIN32)
#include "platform/native/ColorEngineTestSeam.h"
#endif

std::optional<std::uint64_t> measurePeakGrowth(CaptureKind kind, std::int32_t side, Runner runner,
                                               const BenchOptions& options, const std::string& resultFile) {
    // A number left by an earlier probe must not be read as this one's.
    removeFile(resultFile);
    // The four words after --probe-memory must keep the order takeProbe reads them in: case, side,
    // runner, file.
    std::vector<std::string> arguments{
        "--probe-memory", captureKindKey(kind), std::to_string(side), runner == Runner::module ? "module" : "floor",
        resultFile,       "--cmyk-profile",     options.cmykProfile};
    if (!options.directory.empty()) {
        arguments.push_back("--directory");
        arguments.push_back(options.directory);
    }
    // A probe that gives no figure says why on the error stream; its row
    // shows "-" and the module's memory target counts as missed.
    const auto failed = [&](const std::string& why) -> std::optional<std::uint64_t> {
        std::fprintf(stderr, "\nmemory probe of %s at %d x %d (%s) gave no figure: %s\n", captureKindKey(kind), side,
                     side, runner == Runner::module ? "module" : "floor", why.c_str());
        return std::nullopt;
    };
    const int exitCode = runThisProgram(arguments);
    if (exitCode != 0) {
        return failed("the child process " + std::string(exitCode == -1 ? "could not be started or did not exit"
                                                                        : "exited with " + std::to_string(exitCode)));
    }
    const std::vector<std::uint8_t> text = readWholeFile(resultFile);
    removeFile(resultFile);
    if (text.empty()) {
        return failed("the child process wrote nothing into " + resultFile);
    }
    try {
        // The conversion stops at the newline the child writes: "1048576\n" gives 1048576.
        return std::stoull(std::string(text.begin(), text.end()));
    } catch (const std::exception&) {
        return failed("the child process wrote no number into " + resultFile);
    }
}

int runMemoryProbe(const MemoryProbeRequest& probe, const BenchOptions& options) {
#if !defined(_WIN32)
    icm::substitute::controller().record = false; // its call log is no part of the module's memory
#endif
    try {
        const OutputDirectory directory(options.directory);
        std::vector<std::uint8_t> profile;
        if (probe.kind == CaptureKind::cmykProfileWay) {
            profile = readWholeFile(options.cmykProfile);
        }
        // Built before the first snapshot, so the document and the floor's encoded colours belong
        // to the baseline and not to the growth. The module's probe leaves those colours out.
        CaptureCase capture(probe.kind, probe.side, profile, directory, probe.runner == Runner::floor);
        // Null here means that the floor is to run.
        const PluginMainProc module = probe.runner == Runner::module ? simhost::moduleEntry() : nullptr;

        // The old peak, which includes the preparation, has to go before the baseline is taken.
        resetPeakMemory();
        const MemorySnapshot before = processMemory();
        if (module != nullptr) {
            capture.runModule(module);
        } else {
            capture.runFloor();
        }
        const MemorySnapshot after = processMemory();
        // Peak after the run less the memory in use before it: 50 MB in use and a peak of 130 MB
        // give 80 MB. The comparison keeps the unsigned difference from wrapping when the peak is
        // not higher.
        const std::uint64_t growth = after.peak > before.current ? after.peak - before.current : 0;
        const std::string text = std::to_string(growth) + "\n";
        // A failed write returns 1, so the parent does not go on to read the file.
        return writeWholeFile(probe.resultFile, text.data(), text.size()) ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "memory probe: %s\n", failure.what());
        return 1;
    }
}
