/*
 * Turns the command line into a ToolBenchOptions through a table whose rows each carry a small
 * function that writes to the struct. Parsing has two stages: the rows are applied first, then the
 * options that affect one another are settled. The "given" flags set in the first stage tell the
 * second which values --quick may replace. The usage text is built from the same table, so a new
 * row reaches both.
 */
#include "bench/tool/ToolBenchOptions.h"

#include "bench/OptionValues.h"

namespace {

using toolcommon::OptionError;
using Row = toolcommon::OptionRow<ToolBenchOptions>;

// "yes", "no" or "only", for `option`.
std::string choiceOf(const char* option, const std::string& value) {
    // The match is exact and case-sensitive; anything else, an empty value included, is thrown as
    // an OptionError that names the option.
    if (value != "yes" && value != "no" && value != "only") {
        throw OptionError(std::string(option) + " takes yes, no or only, not " + value);
    }
    return value;
}

// clang-format off
const Row optionTable[] = {
    {"--quick", nullptr, nullptr,
     "1 MP, 2 repetitions, where the command line gives no other; no 100 MP case unless --large is given, and "
     "files of about 1 MP for the peers",
     [](ToolBenchOptions& o, const std::string&) { o.quick = true; }},
    {"--repetitions", nullptr, "N",
     "runs of each command (default 3)",
     [](ToolBenchOptions& o, const std::string& v) {
         o.repetitions = parsePositive(v, "--repetitions");
         // Comparing with the default could not tell whether the option was given: --quick
         // --repetitions 3 has to keep its 3.
         o.repetitionsGiven = true;
     }},
    {"--sizes", nullptr, "1,4,16",
     "megapixels of the sized cases: 1 (1024 x 1024), 4 and 16 (4096 x 4096); default all three",
     [](ToolBenchOptions& o, const std::string& v) {
         // Clearing first removes the default sides, and also those of an earlier --sizes, so the
         // last list replaces the others instead of adding to them.
         o.sides.clear();
         for (const std::int32_t side : parseSizes(v)) o.sides.push_back(static_cast<std::uint32_t>(side));
         o.sizesGiven = true;
     }},
    {"--directory", nullptr, "DIR",
     "where the images and captures go (default /dev/shm); given more than once, the last one counts "
     "(scripts/bench gives its scratch folder first)",
     [](ToolBenchOptions& o, const std::string& v) { o.directory = v; }, true},
    {"--cmyk-profile", nullptr, "FILE",
     "the CMYK profile the CMYK TIFFs embed",
     [](ToolBenchOptions& o, const std::string& v) { o.cmykProfile = v; }},
    {"--native-only", nullptr, nullptr,
     "no runs under Wine",
     [](ToolBenchOptions& o, const std::string&) { o.nativeOnly = true; }},
    {"--large", nullptr, "yes|no|only",
     "whether the 100-megapixel case runs (only: it alone, and the peers on it)",
     [](ToolBenchOptions& o, const std::string& v) {
         const std::string choice = choiceOf("--large", v);
         // One word sets two flags: yes gives large and sizedCases, no gives sizedCases alone,
         // only gives large alone. Both are written each time, so a later --large fully overrides
         // an earlier one.
         o.large = choice != "no";
         o.sizedCases = choice != "only";
         o.largeGiven = true;
     }},
    {"--peers", nullptr, "yes|no|only",
     "whether the rows beside ImageMagick, Pillow and vips run (only: they alone)",
     [](ToolBenchOptions& o, const std::string& v) {
         const std::string choice = choiceOf("--peers", v);
         o.peers = choice != "no";
         o.peersOnly = choice == "only";
     }},
    toolcommon::ignoredOption<ToolBenchOptions>("--cases", "LIST", "qbv-bench's, taken and ignored"),
    toolcommon::ignoredOption<ToolBenchOptions>("--no-memory", nullptr, "qbv-bench's, taken and ignored"),
    toolcommon::helpOption<ToolBenchOptions>(),
    toolcommon::versionOption<ToolBenchOptions>(),
};
// clang-format on

} // namespace

// The span points into a constant array of static storage, so it stays valid for the whole run.
std::span<const Row> toolBenchOptionTable() {
    return optionTable;
}

std::string toolBenchUsage() {
    return "usage: qbv-bench-tool [options]\n"
           "Times qbv-capture end to end beside the libraries' own decode and encode, on a 100-megapixel PNG in\n"
           "strips, and beside the tools people use instead; bench/README.md tells the cases and targets.\n\n" +
           toolcommon::optionsHelp(toolBenchOptionTable());
}

// Needs argc of at least 1, since the program name is skipped. The built-in profile path is set
// before the table is applied, which lets --cmyk-profile replace it.
ToolBenchOptions parseToolBenchOptions(int argc, char** argv) {
    ToolBenchOptions options;
    options.cmykProfile = QBV_CMYK_PROFILE;
    toolcommon::applyOptions(toolBenchOptionTable(), std::vector<std::string>(argv + 1, argv + argc), options);
    // Done after all options are read, so --peers only wins over --large and --sizes in whatever
    // order they came. `large` itself is left alone, because the peers still use it to decide on
    // their 100 MP file.
    if (options.peersOnly) {
        options.sizedCases = false;
        options.largeTable = false;
    }
    if (options.quick) {
        if (!options.sizesGiven) options.sides = {static_cast<std::uint32_t>(kQuickSide)};
        if (!options.repetitionsGiven) options.repetitions = kQuickRepetitions;
        if (!options.largeGiven) options.large = false;
    }
    return options;
}
