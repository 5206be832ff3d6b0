// scripts/capture and scripts/bench judge a command line before they build
// the programs it is for, from lists of the programs' options of their own:
// those lists hold every spelling of the programs' option tables, those
// with a value apart from those without, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "bench/BenchOptions.h"
#include "bench/tool/ToolBenchOptions.h"
#include "tools/capture-tool/CaptureOptions.h"

namespace {

using Spellings = std::set<std::string>;

// The words of the script's line NAME="..." (which may go on over lines).
Spellings listOfScript(const std::string& script, const std::string& name) {
    std::ifstream file(std::string(QBV_SOURCE_DIR "/scripts/") + script);
    std::stringstream text;
    text << file.rdbuf();
    const std::string whole = text.str();
    const std::size_t start = whole.find("\n" + name + "=\"");
    if (start == std::string::npos) {
        ADD_FAILURE() << "scripts/" << script << " has no " << name;
        return {};
    }
    const std::size_t from = start + name.size() + 3;
    std::istringstream words(whole.substr(from, whole.find('"', from) - from));
    Spellings list;
    for (std::string word; words >> word;) list.insert(word);
    return list;
}

// Every spelling of the rows of `table` with a value (`withValue`) or without.
template <typename Row>
void addSpellings(std::span<const Row> table, bool withValue, Spellings& into) {
    for (const Row& row : table) {
        if ((row.argument != nullptr) != withValue) continue;
        into.insert(row.name);
        if (row.alias != nullptr) into.insert(row.alias);
    }
}

TEST(ScriptOptionLists, EachScriptKnowsItsProgramsOptionsAsTheirTablesSpellThem) {
    const struct {
        const char* script;
        const char* list;
        bool withValue;
    } cases[] = {
        {"capture", "capture_value_options", true},
        {"capture", "capture_flag_options", false},
        {"bench", "bench_value_options", true},
        {"bench", "bench_flag_options", false},
    };
    for (const auto& c : cases) {
        Spellings table;
        if (std::string(c.script) == "capture") {
            addSpellings(capturetool::captureOptionTable(), c.withValue, table);
        } else {
            // Each benchmark program takes the other's options: the one command line goes to both.
            addSpellings(benchOptionTable(), c.withValue, table);
            addSpellings(toolBenchOptionTable(), c.withValue, table);
        }
        EXPECT_EQ(listOfScript(c.script, c.list), table) << "scripts/" << c.script << ": " << c.list;
    }
}

} // namespace
