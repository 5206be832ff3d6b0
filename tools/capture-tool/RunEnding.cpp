/*
 * Turns the way a run ended into its exit code and its lines on the error stream, all driven by
 * one constant table. The run first records its folder and its input names through the two
 * setters; reportRunEnded later combines them with the RunEnded it is given and that ending's row.
 * The same rows produce the exit lines of the help text and the rows of the README table. The
 * recorded names sit behind a mutex of their own, separate from the output lock, and describeCause
 * and describeLeft each take it themselves.
 */
#include "tools/capture-tool/RunEnding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/ShownPaths.h"

namespace capturetool {
namespace {

// clang-format off
constexpr EndingEntry endings[] = {
    {RunEnding::captured, "captured",              "a capture, and `qbv-verify`'s rules find it consistent", 0, Left::capture},
    {RunEnding::helpShown, "help-shown",             "`--help`: the options and these exit codes",              0, Left::asItWas},
    {RunEnding::versionShown, "version-shown",          "`--version` alone: the program and its version",          0, Left::asItWas},
    {RunEnding::badCommandLine, "bad-command-line",        "a bad command line",                                       2, Left::asItWas},
    {RunEnding::refused, "refused",               "the module refused, in one piece, or would (the region, mode, depth or "
                                       "selection, judged before it runs)",                         1, Left::asItWas},
    {RunEnding::refusedInStrip, "refused-in-strip",        "the module refused strip k of N",                          1, Left::asItWas},
    {RunEnding::cannotCapture, "cannot-capture",         "the image, mask, region, output folder, scratch folder or host program "
                                       "cannot be used",                                            1, Left::asItWas},
    {RunEnding::hostNotStarted, "host-not-started",        "the host program did not start (under Wine, run again first, three times "
                                       "at most)",                                                  3, Left::hostLog},
    {RunEnding::hostNotRunnable, "host-not-runnable",       "a native host program that cannot be run (found before anything runs)",
                                                                                                    3, Left::asItWas},
    {RunEnding::hostStoppedBeforeCall, "host-stopped-before-call", "the host program stopped before it called the module",    3, Left::hostLog},
    {RunEnding::hostCrashed, "host-crashed",           "the host program crashed after announcing the call",      3, Left::hostLog},
    {RunEnding::hostEndedInStrips, "host-ended-in-strips",     "the host program crashed in strip k+1, or stopped after strip k of N",
                                                                                                    3, Left::hostLog},
    {RunEnding::contractBroken, "contract-broken",        "the module broke a host contract, in one piece",          4, Left::asItWas},
    {RunEnding::contractBrokenInStrip, "contract-broken-in-strip", "the module broke a host contract in strip k of N",        4, Left::asItWas},
    {RunEnding::joinFailed, "join-failed",            "the join of the strips failed",                            5, Left::asItWas},
    {RunEnding::picturesFailed, "pictures-failed",        "the pictures failed",                                      5, Left::asItWas},
    {RunEnding::recordFailed, "record-failed",          "the record of the whole failed",                           5, Left::asItWas},
    {RunEnding::manifestFailed, "manifest-failed",        "the manifest failed",                                      5, Left::asItWas},
    {RunEnding::outputReplaced, "output-replaced",        "the output folder was replaced or removed during the run", 5, Left::asItWas},
    {RunEnding::swapFailed, "swap-failed",            "the capture could not be moved in place of the earlier one", 5, Left::asItWas},
    {RunEnding::toolFailed, "tool-failed",            "the tool's own work failed (a folder, the document file, a file-size limit, "
                                       "memory, threads or descriptors)",                          5, Left::asItWas},
    {RunEnding::notConsistent, "not-consistent",         "the capture built is not one consistent capture",         6, Left::asItWas},
    {RunEnding::interrupted, "interrupted",           "interrupted by signal N (SIGINT 130, SIGTERM 143, SIGHUP 129, SIGPIPE 141, "
                                       "...)",                                                      128, Left::asItWas},
};
// clang-format on

static_assert(std::size(endings) == static_cast<std::size_t>(RunEnding::interrupted) + 1);

// What the setters record and the describing functions read, every access under `mutex`. An empty
// path means not set yet: without an image describeCause adds no name, and without a folder
// describeLeft returns nothing.
struct FolderState {
    std::mutex mutex;
    std::filesystem::path folder;
    bool earlier = false;
    std::filesystem::path image;
    std::filesystem::path mask;
};

FolderState& folderState() {
    static FolderState* const shared = new FolderState; // never destroyed: an interruption may need it at exit
    return *shared;
}

const char* leftColumn(Left left) {
    switch (left) {
    case Left::asItWas: return "as it was: the earlier capture untouched, or nothing";
    case Left::hostLog: return "as it was, and `host-program.log`";
    case Left::capture: return "the capture, in place of the earlier one";
    }
    // Reached only by a value outside the enumeration; with no default in the switch, a compiler
    // can warn when a new Left has no case.
    return "";
}

// A failure of the system's limits, named with its remedy: the line for a
// cause that ends with the system's text for one of them, empty otherwise.
std::string limitRemedy(const std::string& cause) {
    // The exception carries only text, so the error is recognised by comparing the tail of the
    // cause with strerror's wording. A cause "cannot write a.bin: File too large" matches EFBIG,
    // but the same words followed by anything more do not. Whoever throws must therefore put the
    // system's text last for the remedy to appear.
    const auto endsWith = [&](int error) {
        const std::string text = std::strerror(error);
        return cause.size() >= text.size() && cause.compare(cause.size() - text.size(), text.size(), text) == 0;
    };
    if (endsWith(EFBIG)) {
        return "a file of the capture is larger than this process may write: the shell's file-size limit "
               "(ulimit -f) is below it; raise it (ulimit -f unlimited) and run again";
    }
    // EMFILE is this process's own limit of descriptors, ENFILE the whole system's.
    if (endsWith(EMFILE) || endsWith(ENFILE)) {
        return "no more file descriptors were to be had: raise the limit of open files (ulimit -n, at least 64) "
               "and run again";
    }
    if (endsWith(EAGAIN)) {
        return "the system gave no more threads or processes to this user: raise the limit (ulimit -u) or wait "
               "for other programs to end, and run again";
    }
    return {};
}

} // namespace

std::span<const EndingEntry> runEndings() {
    return endings;
}

const EndingEntry& endingEntry(RunEnding ending) {
    // The enumerator's value is the row's index, so rows must stand in the order of RunEnding. The
    // static_assert compares only the count: two rows swapped would still compile and give each
    // other's exit code.
    return endings[static_cast<std::size_t>(ending)];
}

void setOutputFolderState(const std::filesystem::path& folder, bool earlierCapture) {
    FolderState& state = folderState();
    // Folder and flag change under one lock, so no reader pairs the new folder with the old flag.
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder;
    state.earlier = earlierCapture;
}

void setInputNames(const std::filesystem::path& image, const std::filesystem::path& mask) {
    FolderState& state = folderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.image = image;
    state.mask = mask;
}

std::string describeCause(const RunEnded& ended) {
    const std::string cause = withShownPaths(ended.what());
    FolderState& state = folderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.image.empty()) return cause;
    // Standard input is searched for by its words, since a bare "-" would be found in any cause
    // that has a hyphen.
    const auto named = [](const std::filesystem::path& file) {
        return file == "-" ? std::string("standard input") : file.string();
    };
    // Later lines are details below the first, and a name found only there does not count. Without
    // a newline, find gives npos and substr takes the whole text.
    const std::string first = cause.substr(0, cause.find('\n'));
    // One name found is enough to leave the cause alone. Empty paths must be skipped, because a
    // search for an empty string succeeds at once and the image would then never be added: a run
    // without a mask would always return here.
    for (const std::filesystem::path& concerned : {state.image, state.mask, state.folder}) {
        if (!concerned.empty() && first.find(named(concerned)) != std::string::npos) return cause;
    }
    // With the image photo.png, "the host program crashed" becomes "photo.png: the host program
    // crashed".
    return named(state.image) + ": " + cause;
}

std::string describeLeft(Left left) {
    FolderState& state = folderState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (left == Left::capture || state.folder.empty()) return {};
    const std::string out = state.folder.string();
    if (left == Left::hostLog) {
        return "only host-program.log was written into " + out +
               (state.earlier ? ": the earlier capture there is as it was" : ": it holds no capture");
    }
    return state.earlier ? "the earlier capture in " + out + " is as it was" : "nothing was written into " + out;
}

std::string describeExitCodes() {
    std::string text = "\nExit codes:\n";
    // No row has the code -1, so the first row listed always prints its code.
    int shown = -1;
    for (const EndingEntry& entry : endings) {
        if (entry.ending == RunEnding::helpShown || entry.ending == RunEnding::versionShown) continue;
        std::string name = entry.name;
        // The names carry backticks for the README's Markdown; plain help text drops them, while
        // readmeRow keeps them.
        for (std::size_t at; (at = name.find('`')) != std::string::npos;) name.erase(at, 1);
        const std::string code = entry.exitCode == 128 ? "128 + N" : std::to_string(entry.exitCode);
        // The code fills a column of nine characters: "1" gets eight spaces and "128 + N" two. A
        // row with the same code as the one before gets nine spaces instead, so rows that share a
        // code should stay next to each other in the table to appear as one group.
        text += "  " + (entry.exitCode == shown ? std::string(9, ' ') : code + std::string(9 - code.size(), ' ')) +
                name + "\n";
        shown = entry.exitCode;
    }
    return text + "Every ending but a capture leaves the folder as it was (the earlier capture in it untouched), with\n"
                  "host-program.log added where the host program failed, and its last line says so.\n";
}

std::string readmeRow(const EndingEntry& entry) {
    const std::string code = entry.exitCode == 128 ? "128 + N" : std::to_string(entry.exitCode);
    return "| " + code + " | `" + entry.id + "` | " + entry.name + " | " + leftColumn(entry.left) + " |";
}

// Reads the row, prints up to three lines (cause, remedy, what is left) and returns the row's exit
// code without exiting itself.
int reportRunEnded(const RunEnded& ended) {
    const EndingEntry& entry = endingEntry(ended.ending());
    bool earlier = false;
    {
        // This block ends before describeCause and describeLeft are called: both lock the same
        // mutex, which is not recursive, so holding it any longer would deadlock.
        FolderState& state = folderState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        earlier = state.earlier;
    }
    // Held to the end of the function, so that the lines come out together. If an interruption has
    // already taken the output for good, the call waits here and prints nothing. The order is
    // output lock first, then the state's mutex; code that takes both must keep to it.
    const auto lock = lockOutput();
    std::fprintf(stderr, "qbv-capture: %s\n", describeCause(ended).c_str());
    // The remedy is looked up in the raw cause, before any name is put in front or paths are
    // rewritten.
    if (const std::string remedy = limitRemedy(ended.what()); !remedy.empty()) {
        std::fprintf(stderr, "qbv-capture: %s\n", remedy.c_str());
    }
    // A folder that held no capture and is as it was needs no line.
    if (const std::string left = describeLeft(entry.left); !left.empty() && (earlier || entry.left != Left::asItWas)) {
        // For example, a refusal with no earlier capture prints no such line, while a host crash
        // does even then, because its row says hostLog.
        std::fprintf(stderr, "qbv-capture: %s\n", left.c_str());
    }
    std::fflush(stderr);
    return entry.exitCode;
}

} // namespace capturetool
