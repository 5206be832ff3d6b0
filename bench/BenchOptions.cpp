/*
 * Turns the command line into a BenchOptions. One table pairs each option with its help text and a
 * small function that writes into the options, and that table serves both the parser and the usage
 * text. parseBenchOptions starts from the struct's defaults, lets the table and the takeProbe hook
 * work through the words, and only afterwards settles what depends on the whole line: the --quick
 * values and the fallback profile.
 */
#include "bench/BenchOptions.h"

#include <stdexcept>
#include <string_view>

#include "bench/OptionValues.h"

namespace {

using toolcommon::OptionError;
using Row = toolcommon::OptionRow<BenchOptions>;

// Order and repeats are kept, so "rgb,rgb" gives two entries. A trailing comma is accepted: after
// "rgb," nothing remains and the loop ends.
std::vector<CaptureKind> parseKinds(std::string_view list) {
    std::vector<CaptureKind> kinds;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // For the last word comma is npos, and substr(0, npos) takes all that remains.
        const auto kind = captureKindFromKey(list.substr(0, comma));
        if (!kind) {
            throw OptionError("cases are rgb, cmyk-host or cmyk-profile, not " + std::string(list.substr(0, comma)));
        }
        kinds.push_back(*kind);
        // The npos test is needed because npos + 1 wraps to 0: substr(0) would give the same word
        // again and the loop would not end.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    // Reached only with an empty value, since each word either adds a kind or throws.
    if (kinds.empty()) {
        throw OptionError("--cases needs at least one case");
    }
    return kinds;
}

// clang-format off
const Row optionTable[] = {
    {"--quick", nullptr, nullptr,
     "the smallest size (1 megapixel) only, two repetitions, where the command line gives no other: a smoke run",
     [](BenchOptions& o, const std::string&) { o.quick = true; }},
    {"--repetitions", nullptr, "N",
     "the least number of pairs of timings of each case (default 7); short cases get more, so that their "
     "timings last 3 s in all",
     [](BenchOptions& o, const std::string& v) {
         // The flag beside the value lets parseBenchOptions tell an explicit 7 from the default 7,
         // which --quick replaces.
         o.repetitions = parsePositive(v, "--repetitions");
         o.repetitionsGiven = true;
     }},
    {"--sizes", nullptr, "1,4,16",
     "megapixels of the square documents: 1 (1024 x 1024), 4 and 16 (4096 x 4096); default all three",
     [](BenchOptions& o, const std::string& v) {
         o.sides = parseSizes(v);
         o.sizesGiven = true;
     }},
    {"--cases", nullptr, "rgb,cmyk-host,cmyk-profile",
     "which capture cases (default all three)",
     [](BenchOptions& o, const std::string& v) { o.kinds = parseKinds(v); }},
    {"--no-memory", nullptr, nullptr,
     "leave out the memory measurement (for profiling the timed runs alone)",
     [](BenchOptions& o, const std::string&) { o.measureMemory = false; }},
    {"--directory", nullptr, "DIR",
     "where the captures write (default /dev/shm, under Wine Z:/dev/shm); given more than once, the last one "
     "counts (scripts/bench gives its scratch folder first)",
     [](BenchOptions& o, const std::string& v) { o.directory = v; }, true},
    {"--cmyk-profile", nullptr, "FILE",
     "the CMYK profile embedded for the profile way",
     [](BenchOptions& o, const std::string& v) { o.cmykProfile = v; }},
    toolcommon::ignoredOption<BenchOptions>("--native-only", nullptr, "qbv-bench-tool's, taken and ignored"),
    toolcommon::ignoredOption<BenchOptions>("--large", "CHOICE", "qbv-bench-tool's, taken and ignored"),
    toolcommon::ignoredOption<BenchOptions>("--peers", "CHOICE", "qbv-bench-tool's, taken and ignored"),
    toolcommon::helpOption<BenchOptions>(),
    toolcommon::versionOption<BenchOptions>(),
};
// clang-format on

// --probe-memory KIND SIDE module|floor RESULT-FILE: the memory of one
// capture, measured in a child process this program starts of itself.
bool takeProbe(BenchOptions& options, const std::vector<std::string>& words, std::size_t& i) {
    if (words[i] != "--probe-memory") return false;
    // The option and its four values take words i to i + 4, so with i = 0 at least five words are
    // needed.
    if (i + 4 >= words.size()) throw OptionError("--probe-memory needs a case, a side, a runner and a file");
    MemoryProbeRequest probe;
    const auto kind = captureKindFromKey(words[i + 1]);
    if (!kind) {
        throw OptionError("unknown case " + words[i + 1]);
    }
    probe.kind = *kind;
    try {
        // The side is in pixels here, not megapixels as for --sizes: 2048 stands for itself.
        probe.side = parsePositive(words[i + 2], "--probe-memory");
    } catch (const std::invalid_argument& bad) {
        // parsePositive throws std::invalid_argument; rethrowing it gives a bad side the same
        // exception type as the other refusals here.
        throw OptionError(bad.what());
    }
    const std::string& runner = words[i + 3];
    if (runner != "module" && runner != "floor") {
        throw OptionError("--probe-memory runs the module or the floor");
    }
    probe.runner = runner == "module" ? Runner::module : Runner::floor;
    probe.resultFile = words[i + 4];
    // Stored only once all four values have passed, so a refused probe leaves options unchanged.
    options.probe = probe;
    // Leaves i on the result file, the last word taken, not on the word after it.
    i += 4;
    return true;
}

} // namespace

std::span<const Row> benchOptionTable() {
    return optionTable;
}

std::string benchUsage() {
    return "usage: qbv-bench [options]\n"
           "Times the module's capture beside its floors (the least the host's reads and the colour engine cost)\n"
           "and measures its memory, for each case and size; bench/README.md tells the cases and targets.\n\n" +
           toolcommon::optionsHelp(benchOptionTable());
}

std::string defaultCmykProfile() {
#if defined(_WIN32)
    // Joined as adjacent literals, so QBV_CMYK_PROFILE must be a string literal, not a variable.
    return "Z:" QBV_CMYK_PROFILE; // under Wine: the file is on the Linux side
#else
    return QBV_CMYK_PROFILE;
#endif
}

BenchOptions parseBenchOptions(int argc, char** argv) {
    BenchOptions options;
    // Skips the program's name; argc must be at least 1.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    toolcommon::applyOptions(
        benchOptionTable(), arguments, options,
        [&options](const std::vector<std::string>& words, std::size_t& i) { return takeProbe(options, words, i); });
    // Done after all words are read, so the place of --quick does not matter: "--quick --sizes 16"
    // and "--sizes 16 --quick" both give side 4096 with two repetitions.
    if (options.quick) {
        if (!options.sizesGiven) {
            options.sides = {kQuickSide};
        }
        if (!options.repetitionsGiven) {
            options.repetitions = kQuickRepetitions;
        }
    }
    // An empty --cmyk-profile value also ends up here. An empty directory is left as it is, for
    // OutputDirectory to resolve.
    if (options.cmykProfile.empty()) {
        options.cmykProfile = defaultCmykProfile();
    }
    return options;
}
