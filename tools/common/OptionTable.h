// A program's command line as one table: each row is an option's spelling,
// its value's placeholder, its help text and what it sets, so that the
// parser, --help and the docs' option lists cannot drift apart. Used by
// qbv-capture and the benchmark programs.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolcommon {

// A bad command line; the message says what is wrong, naming the option.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Options>
struct OptionRow {
    const char* name;     // "--mask"
    const char* alias;    // another spelling, or nullptr
    const char* argument; // the value's placeholder ("FILE"), or nullptr for a flag
    const char* help;     // one paragraph; the help text wraps it
    // Sets the option; `value` is empty for a flag. Throws OptionError (or
    // std::invalid_argument, which the parser turns into one).
    void (*apply)(Options& options, const std::string& value);
};

// The rows every program's table ends with: --help (or -h) sets
// `options.help`; --version is taken before the parser when it stands
// alone, so the parser refuses it anywhere else.
template <typename Options>
constexpr OptionRow<Options> helpOption() {
    return {"--help", "-h", nullptr, "this text", [](Options& options, const std::string&) { options.help = true; }};
}
template <typename Options>
constexpr OptionRow<Options> versionOption() {
    return {"--version", nullptr, nullptr, "alone on the command line: the program's name and version",
            [](Options&, const std::string&) { throw OptionError("--version goes alone on the command line"); }};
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

// Applies `arguments` to `options` row by row. A word that is no option's
// spelling goes to `other` (with its index, which it may move past the
// values it takes), which returns false when it does not take it either;
// then the word is "unknown option WORD" when it starts with '-' and is
// longer than "-", else "unexpected argument WORD". Throws OptionError.
template <typename Options>
void applyOptions(std::span<const OptionRow<Options>> table, const std::vector<std::string>& arguments,
                  Options& options,
                  const std::function<bool(const std::vector<std::string>&, std::size_t&)>& other = {}) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const OptionRow<Options>* found = nullptr;
        for (const OptionRow<Options>& row : table) {
            if (word == row.name || (row.alias != nullptr && word == row.alias)) {
                found = &row;
                break;
            }
        }
        if (found == nullptr) {
            if (other && other(arguments, i)) continue;
            if (word.size() > 1 && word[0] == '-') throw OptionError("unknown option " + word);
            throw OptionError("unexpected argument " + word);
        }
        std::string value;
        if (found->argument != nullptr) {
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
