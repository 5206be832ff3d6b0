// scripts/bench hands one command line to qbv-bench and to qbv-bench-tool,
// so each program must take every option of the other's table; and each
// option's help text is in its program's --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/tool/ToolBenchOptions.h"

namespace {

// A value each program takes for an option of either table.
std::string valueFor(const std::string& name) {
    // Both parsers must accept these values, or the cross-check fails on the value and not on the
    // option. An option not listed gets a path, so a new one that takes a number or a fixed word
    // needs its own line.
    if (name == "--repetitions") return "3";
    if (name == "--sizes") return "1,4";
    if (name == "--cases") return "rgb";
    if (name == "--large" || name == "--peers") return "no";
    return "/tmp/x";
}

// argv for `words`, after a program name.
template <typename Parse>
void parseWords(Parse parse, std::vector<std::string> words) {
    // Goes in before any pointer is taken, because inserting can move the strings and leave argv
    // dangling. `words` is a by-value copy, so the parser gets writable characters that last until
    // it returns.
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    parse(static_cast<int>(argv.size()), argv.data());
}

template <typename Options, typename Parse>
void expectEveryRowTaken(std::span<const toolcommon::OptionRow<Options>> table, Parse parse, const char* by) {
    for (const auto& row : table) {
        const std::string name = row.name;
        if (name == "--help" || name == "--version") continue;
        std::vector<std::string> words{name};
        // A row with no argument name is a plain flag; a value after it would be parsed as a word
        // of its own.
        if (row.argument != nullptr) words.push_back(valueFor(name));
        // Each option is parsed alone, so one refusal neither hides nor causes another.
        EXPECT_NO_THROW(parseWords(parse, words)) << by << " does not take " << name;
    }
}

template <typename Options>
void expectEveryRowInHelp(std::span<const toolcommon::OptionRow<Options>> table, const std::string& help) {
    for (const auto& row : table) {
        // ASSERT leaves this function at the first row without help text, while the check below
        // goes on through the remaining rows.
        ASSERT_NE(row.help, nullptr) << row.name;
        // Looks for the label built from name, alias and argument, not for the help text itself.
        EXPECT_NE(help.find(toolcommon::optionLabel(row.name, row.alias, row.argument)), std::string::npos)
            << row.name << " is not in --help:\n"
            << help;
    }
}

TEST(BenchOptions, EachProgramTakesTheOthersOptions) {
    // The tables are crossed: each parser gets the rows of the other program.
    expectEveryRowTaken(toolBenchOptionTable(), parseBenchOptions, "qbv-bench");
    expectEveryRowTaken(benchOptionTable(), parseToolBenchOptions, "qbv-bench-tool");
}

TEST(BenchOptions, EveryOptionIsInItsProgramsHelp) {
    expectEveryRowInHelp(benchOptionTable(), benchUsage());
    expectEveryRowInHelp(toolBenchOptionTable(), toolBenchUsage());
}

TEST(BenchOptions, BadValuesAreRefusedNamingTheOption) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--sizes", "3"}, "sizes are 1, 4 or 16 megapixels, not 3"},
        {{"--repetitions", "0"}, "--repetitions takes a positive number"},
        {{"--cases", "lab"}, "cases are rgb, cmyk-host or cmyk-profile, not lab"},
        {{"--repetitions"}, "--repetitions needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        try {
            parseWords(parseBenchOptions, c.words);
            // Reached only if the parser returns normally. Another exception type is not caught
            // here and fails the test, ending the loop.
            ADD_FAILURE() << c.words[0] << " was taken";
        } catch (const toolcommon::OptionError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Stands apart from the loop because it uses the other program's parser.
    try {
        parseWords(parseToolBenchOptions, {"--large", "maybe"});
        ADD_FAILURE() << "--large maybe was taken";
    } catch (const toolcommon::OptionError& error) {
        EXPECT_EQ(std::string(error.what()), "--large takes yes, no or only, not maybe");
    }
}

} // namespace
