/*
 * Walks the text once, copying plain bytes and turning escapes into bytes, until the text ends or
 * breaks a rule. One loop serves both public functions: the strict one drops a partial result, the
 * other returns it.
 */
#include "fuzz/oracle/PercentDecoding.h"

namespace fuzzcheck {

namespace {

// The value of a hexadecimal digit, or -1.
int hexValue(char c) {
    static constexpr std::string_view digits = "0123456789abcdef";
    static constexpr std::string_view upperDigits = "0123456789ABCDEF";
    if (const auto at = digits.find(c); at != std::string_view::npos) {
        return static_cast<int>(at);
    }
    // The digits 0 to 9 were matched above, so this adds A to F: 'B' stands at index 11.
    if (const auto at = upperDigits.find(c); at != std::string_view::npos && at >= 10) {
        return static_cast<int>(at);
    }
    return -1;
}

// Decodes as far as the rules allow; `complete` tells whether the whole text was.
std::string decodeWhileValid(std::string_view encoded, bool& complete) {
    std::string out;
    std::size_t i = 0;
    complete = false;
    while (i < encoded.size()) {
        const char c = encoded[i];
        if (c == '\0') {
            return out;
        }
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The '%' itself counts, so "%4" at the end leaves 2 bytes and stops here, before the
        // reads at i + 1 and i + 2.
        if (encoded.size() - i < 3) {
            return out;
        }
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return out;
        }
        out.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + low)));
        i += 3;
    }
    // Reached when the loop has consumed the whole text, which includes an empty one.
    complete = true;
    return out;
}

} // namespace

std::optional<std::string> percentDecodeByRule(std::string_view encoded) {
    bool complete = false;
    std::string decoded = decodeWhileValid(encoded, complete);
    if (!complete) {
        return std::nullopt;
    }
    return decoded;
}

std::string percentDecodeLeadingPart(std::string_view encoded) {
    bool complete = false;
    return decodeWhileValid(encoded, complete);
}

} // namespace fuzzcheck
