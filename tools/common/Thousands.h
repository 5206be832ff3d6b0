// A count as the tools print it, its digits in groups of three: 16,777,216.
#pragma once

#include <cstdint>
#include <string>

namespace toolcommon {

inline std::string withThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

} // namespace toolcommon
