/*
 * Checks a folder path against Windows naming rules, UTF-8 and a length limit, and answers in
 * words, with an empty string meaning no problem. The two path checks share one walker, which
 * splits the path at slashes and hands each name to a checker until one reports a problem. The
 * naming check runs the UTF-8 check first, so its later tests see well-formed names. The length
 * check stands apart and takes the percent-encoded path.
 */
#include "tools/capture-tool/WindowsNames.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "tools/common/Utf8Sequence.h"

namespace capturetool {

namespace {

std::string quoted(std::string_view component) {
    std::string text;
    text.reserve(component.size() + 2);
    text.push_back('"');
    text.append(component);
    text.push_back('"');
    return text;
}

// The high four bits pick the first digit and the low four the second, so 0x1F gives "0x1F".
std::string hexByte(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

std::string componentUtf8Problem(std::string_view component) {
    for (std::size_t i = 0; i < component.size();) {
        const std::size_t length = toolcommon::utf8SequenceLength(component, i);
        if (length == 0) {
            return "the name " + quoted(component) + " holds the byte " +
                   hexByte(static_cast<std::uint8_t>(component[i])) +
                   ", which is not UTF-8, as the module takes its folder's path";
        }
        // A zero length has returned above, so the index moves on each time, by a whole sequence.
        i += length;
    }
    return {};
}

// The rule that one component of a path breaks, or empty.
std::string componentProblem(std::string_view component) {
    if (std::string problem = componentUtf8Problem(component); !problem.empty()) return problem;
    for (const char c : component) {
        // Where char is signed, a byte of a multi-byte character is negative and would pass for a
        // control character without this cast.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20) {
            return "the name " + quoted(component) + " holds the control character " + hexByte(byte) +
                   ", which Windows does not take in a name";
        }
        if (std::string_view("\"*?<>|\\:").find(c) != std::string_view::npos) {
            return "the name " + quoted(component) + " holds '" + std::string(1, c) +
                   "', which Windows does not take in a name (none of \" * ? < > | \\ : is)";
        }
    }
    // back() needs a non-empty name, which the walker ensures. The names "." and ".." are exempt,
    // though they end in a dot.
    if (component != "." && component != ".." && (component.back() == '.' || component.back() == ' ')) {
        return "the name " + quoted(component) + " ends in " +
               (component.back() == '.' ? std::string("a dot") : std::string("a space")) +
               ", which Windows drops, so the module would write into another folder, " +
               quoted(component.substr(0, component.find_last_not_of(". ") + 1));
    }
    // A device name, alone or before an extension, in any case.
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // Only ASCII letters change, whatever the locale: "con .txt" was cut to "con" above and
    // becomes "CON" here.
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The size test comes first, so base[3] is read only when it exists; "COM0" and "COM10" are
    // not devices here.
    const bool numbered =
        base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || numbered) {
        return "the name " + quoted(component) + " is the Windows device " + base +
               " (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 are devices, with any extension)";
    }
    return {};
}

// The first problem `check` finds in a component of `path`.
template <typename Check>
std::string firstComponentProblem(const std::string& path, Check check) {
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Leading, doubled and trailing slashes give empty names, which are skipped: "/a//b"
        // checks only "a" and "b".
        if (end > start) {
            if (std::string problem = check(std::string_view(path).substr(start, end - start)); !problem.empty()) {
                return problem;
            }
        }
        start = end + 1;
    }
    return {};
}

} // namespace

std::string windowsNameProblem(const std::string& path) {
    return firstComponentProblem(path, componentProblem);
}

std::string utf8Problem(const std::string& path) {
    return firstComponentProblem(path, componentUtf8Problem);
}

std::string encodedLengthProblem(const std::string& encoded) {
    // A path of exactly the limit passes.
    if (encoded.size() <= maxEncodedFolderBytes) {
        return {};
    }
    return "its path is " + std::to_string(encoded.size()) + " bytes as the module receives it (percent-encoded), " +
           "more than the " + std::to_string(maxEncodedFolderBytes) + " it takes";
}

} // namespace capturetool
