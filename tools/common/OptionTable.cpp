/*
 * Lays out help text in two columns, the option's label on the left and its help wrapped on the
 * right.
 */
#include "tools/common/OptionTable.h"

#include <sstream>

namespace toolcommon {

std::string optionLabel(const char* name, const char* alias, const char* argument) {
    std::string label = name;
    if (alias != nullptr) label += std::string(", ") + alias;
    if (argument != nullptr) label += std::string(" ") + argument;
    return label;
}

void appendHelpEntry(std::string& text, const std::string& label, const std::string& help) {
    constexpr std::size_t column = 22;
    constexpr std::size_t width = 92;
    const std::string indent(column, ' ');
    std::string line = "  " + label;
    // A label of up to 19 characters shares its line with the help; from 20 on it gets a line of
    // its own.
    if (line.size() + 1 > column) {
        text += line + "\n";
        line = indent;
    } else {
        line.resize(column, ' ');
    }
    bool lineEmpty = true;
    std::istringstream words(help);
    for (std::string word; words >> word;) {
        // A word too long for the column is not split but runs past the width.
        if (!lineEmpty && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) line += ' ';
        line += word;
        lineEmpty = false;
    }
    text += line + "\n";
}

} // namespace toolcommon
