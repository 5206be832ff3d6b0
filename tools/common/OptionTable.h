// A program's command line as one table: each row is an option's spelling,
// its value's placeholder, its help text and what it sets, so that the
// parser, --help and the docs' option lists cannot drift apart. Used by
// qbv-capture, qbv-verify, qbv-host and the benchmark programs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/version/ProgramVersion.h"

namespace toolcommon {

// A bad command line; the message says what is wrong, naming the option.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Options>
struct OptionRow {
    const char* name;     // "--mask"
    const char* alias;    // another spelling ("-m", a letter: its value may follow it, -mFILE), or nullptr
    const char* argument; // the value's placeholder ("FILE"), or nullptr for a flag
    const char* help;     // one paragraph; the help text wraps it
    // Sets the option; `value` is empty for a flag. Throws OptionError (or
    // std::invalid_argument, which the parser turns into one).
    void (*apply)(Options& options, const std::string& value);
    // The option may be given more than once, each one applied in turn (its
    // help says what that means); any other is refused the second time.
    bool repeats = false;
};

// The rows every program's table ends with: --help (or -h) sets
// `options.help`; --version (or -V), wherever it stands among the options,
// prints the program's name and version and ends the program with exit 0,
// as soon as the parser reaches it (ProgramVersion.h).
template <typename Options>
constexpr OptionRow<Options> helpOption() {
    return {"--help", "-h", nullptr, "this text", [](Options& options, const std::string&) { options.help = true; }};
}
template <typename Options>
constexpr OptionRow<Options> versionOption() {
    return {"--version", "-V", nullptr, "the program's name and version, and nothing else",
            [](Options&, const std::string&) { programversion::printVersionAndExit(); }};
}

// A row for another program's option that this one takes and does nothing
// with, where one command line goes to both.
template <typename Options>
constexpr OptionRow<Options> ignoredOption(const char* name, const char* argument, const char* help) {
    return {name, nullptr, argument, help, [](Options&, const std::string&) {}};
}

// "NAME, ALIAS ARG": how the help text and the docs show a row.
std::string optionLabel(const char* name, const char* alias, const char* argument);

// "  LABEL               help", the help wrapped at `width` under its own
// column, appended to `text`.
void appendHelpEntry(std::string& text, const std::string& label, const std::string& help);

// The help text of every row, in the table's order.
template <typename Options>
std::string optionsHelp(std::span<const OptionRow<Options>> table) {
    std::string text;
    for (const OptionRow<Options>& row : table) {
        appendHelpEntry(text, optionLabel(row.name, row.alias, row.argument), row.help);
    }
    return text;
}

// Applies `arguments` to `options` row by row, as GNU tools read theirs:
// "--name VALUE" or "--name=VALUE"; an alias of one letter "-x VALUE" or
// "-xVALUE"; "--" ends the options, every word after it an operand. A word
// that is no option's spelling goes to `other` first (with its index, which
// it may move past the values it takes), which returns false when it does
// not take it either; then a word that starts with '-' and is longer than
// "-" is "unknown option WORD", and any other goes to `operand`, or is
// "unexpected argument WORD" without one. An option given a second time is
// refused unless its row repeats. Throws OptionError.
template <typename Options>
void applyOptions(std::span<const OptionRow<Options>> table, const std::vector<std::string>& arguments,
                  Options& options,
                  const std::function<bool(const std::vector<std::string>&, std::size_t&)>& other = {},
                  const std::function<void(const std::string&)>& operand = {}) {
    auto takeOperand = [&operand](const std::string& word) {
        if (!operand) throw OptionError("unexpected argument " + word);
        operand(word);
    };
    std::vector<const OptionRow<Options>*> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            for (++i; i < arguments.size(); ++i) takeOperand(arguments[i]);
            break;
        }
        const OptionRow<Options>* found = nullptr;
        std::string value;
        bool attached = false; // the value came in the word itself
        for (const OptionRow<Options>& row : table) {
            const std::string name = row.name;
            if (word == row.name || (row.alias != nullptr && word == row.alias)) {
                found = &row;
            } else if (word.starts_with(name + "=")) {
                found = &row;
                value = word.substr(name.size() + 1);
                attached = true;
            } else if (row.alias != nullptr && row.argument != nullptr && std::string_view(row.alias).size() == 2 &&
                       word.size() > 2 && word.starts_with(row.alias)) {
                found = &row;
                value = word.substr(2);
                attached = true;
            }
            if (found != nullptr) break;
        }
        if (found == nullptr) {
            if (other && other(arguments, i)) continue;
            if (word.size() > 1 && word[0] == '-') throw OptionError("unknown option " + word);
            takeOperand(word);
            continue;
        }
        if (attached && found->argument == nullptr) {
            throw OptionError(std::string(found->name) + " takes no value: " + word);
        }
        if (!found->repeats && std::find(given.begin(), given.end(), found) != given.end()) {
            throw OptionError(std::string(found->name) +
                              (found->alias != nullptr ? std::string(" (") + found->alias + ")" : std::string()) +
                              " is given more than once");
        }
        given.push_back(found);
        if (found->argument != nullptr && !attached) {
            if (i + 1 >= arguments.size()) throw OptionError(word + " needs a value");
            value = arguments[++i];
        }
        try {
            found->apply(options, value);
        } catch (const std::invalid_argument& bad) {
            throw OptionError(bad.what());
        }
    }
}

} // namespace toolcommon
