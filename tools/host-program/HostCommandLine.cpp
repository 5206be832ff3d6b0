/*
 * Converts between a HostCommandLine and the argument list that carries it: toArguments writes the
 * list, parseArguments reads it back. Regions travel as one "L,T,R,B" argument, written by
 * formatRegion and read by parseRegion, which hands each part to parseInt32. Bad input on the
 * reading side ends in a CommandLineError whose text names the offending value or option. Both
 * directions treat a run in strips and a single capture as exclusive, so a change to an option has
 * to be made on both sides.
 */
#include "tools/host-program/HostCommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace hostprogram {
namespace {

// Checks the characters by hand before converting, because strtoll on its own would skip leading
// spaces and stop quietly at trailing text such as "12px". `what` only names the value in the
// error messages.
std::int32_t parseInt32(const std::string& text, const std::string& what) {
    if (text.empty()) {
        throw CommandLineError(what + " is empty");
    }
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size()) {
        throw CommandLineError(what + " \"" + text + "\" is not a whole number");
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            throw CommandLineError(what + " \"" + text + "\" is not a whole number");
        }
    }
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number. 2147483648 still fits long long and is caught by the comparison; only
    // far longer numbers reach ERANGE.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw CommandLineError(what + " \"" + text + "\" is outside the 32-bit range");
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

toolcommon::Region parseRegion(const std::string& text) {
    // Starting with one empty part, each comma opens the next, so empty parts are kept: "0,0,10,"
    // gives four parts, and parseInt32 then refuses the last as empty, while "0,0,10" gives three
    // and fails the count.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 4) {
        throw CommandLineError("the region \"" + text + "\" is not four numbers LEFT,TOP,RIGHT,BOTTOM");
    }
    toolcommon::Region region;
    region.left = parseInt32(parts[0], "the region's left");
    region.top = parseInt32(parts[1], "the region's top");
    region.right = parseInt32(parts[2], "the region's right");
    region.bottom = parseInt32(parts[3], "the region's bottom");
    return region;
}

std::string formatRegion(const toolcommon::Region& region) {
    return std::to_string(region.left) + "," + std::to_string(region.top) + "," + std::to_string(region.right) + "," +
           std::to_string(region.bottom);
}

// The document path goes first as the one bare argument. With strips present, the single output
// directory and region are left out, since parseArguments refuses them beside --strip. --dirty and
// --selection are written even at their defaults.
std::vector<std::string> toArguments(const HostCommandLine& commandLine) {
    std::vector<std::string> arguments{commandLine.documentPath};
    if (commandLine.strips.empty()) {
        arguments.push_back("--out-encoded");
        arguments.push_back(commandLine.encodedOutputDirectory);
    }
    if (commandLine.region && commandLine.strips.empty()) {
        arguments.push_back("--region");
        arguments.push_back(formatRegion(*commandLine.region));
    }
    for (const auto& strip : commandLine.strips) {
        arguments.push_back("--strip");
        arguments.push_back(formatRegion(strip.region));
        arguments.push_back(strip.encodedOutputDirectory);
    }
    arguments.push_back("--dirty");
    arguments.push_back(commandLine.dirty ? "1" : "0");
    arguments.push_back("--selection");
    arguments.push_back(commandLine.selection == SelectionKey::yes  ? "yes"
                        : commandLine.selection == SelectionKey::no ? "no"
                                                                    : "absent");
    if (!commandLine.modulePath.empty()) {
        arguments.push_back("--module");
        arguments.push_back(commandLine.modulePath);
    }
    return arguments;
}

HostCommandLine parseArguments(const std::vector<std::string>& arguments) {
    HostCommandLine commandLine;
    bool haveDocument = false;
    bool haveOutput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves `i` onto the value, so the loop's own step then passes it. The value is taken
        // whatever it starts with, which lets "--region -5,0,10,10" through although it begins
        // with a dash.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw CommandLineError(argument + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--out-encoded") {
            commandLine.encodedOutputDirectory = value();
            haveOutput = true;
        } else if (argument == "--region") {
            commandLine.region = parseRegion(value());
        } else if (argument == "--strip") {
            // This option takes two values: with --strip at index 3, the region is at 4 and the
            // directory at 5. The directory is fetched without value() so that the error can name
            // both.
            StripRequest strip;
            strip.region = parseRegion(value());
            if (i + 1 >= arguments.size()) {
                throw CommandLineError("--strip needs a region and an output directory");
            }
            strip.encodedOutputDirectory = arguments[++i];
            commandLine.strips.push_back(std::move(strip));
        } else if (argument == "--dirty") {
            const std::string& flag = value();
            if (flag != "0" && flag != "1") {
                throw CommandLineError("--dirty takes 0 or 1, not \"" + flag + "\"");
            }
            commandLine.dirty = flag == "1";
        } else if (argument == "--selection") {
            const std::string& flag = value();
            if (flag == "yes") {
                commandLine.selection = SelectionKey::yes;
            } else if (flag == "no") {
                commandLine.selection = SelectionKey::no;
            } else if (flag == "absent") {
                commandLine.selection = SelectionKey::absent;
            } else {
                throw CommandLineError("--selection takes yes, no or absent, not \"" + flag + "\"");
            }
        } else if (argument == "--module") {
            commandLine.modulePath = value();
        } else if (!argument.empty() && argument[0] == '-') {
            throw CommandLineError("unknown option " + argument);
        } else if (!haveDocument) {
            // An empty argument lands here too, so the flag, not an empty path, records that a
            // document was given.
            commandLine.documentPath = argument;
            haveDocument = true;
        } else {
            throw CommandLineError("more than one document: " + argument);
        }
    }
    if (!haveDocument) {
        throw CommandLineError("no document file given");
    }
    // Options may come in any order, so conflicts can only be judged after the loop.
    if (!commandLine.strips.empty() && (haveOutput || commandLine.region)) {
        throw CommandLineError("--strip takes the place of --out-encoded and --region: give one or the other");
    }
    if (!haveOutput && commandLine.strips.empty()) {
        throw CommandLineError("no output directory given (--out-encoded, or --strip)");
    }
    return commandLine;
}

} // namespace hostprogram
