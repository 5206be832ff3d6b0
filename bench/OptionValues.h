// The values of the command-line options that qbv-bench and qbv-bench-tool
// share, read the same way by both (scripts/bench gives both one command
// line). Each throws std::invalid_argument with the reason for a bad value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// --quick: the smallest size (1 megapixel) and two repetitions, wherever the
// command line gives no other.
inline constexpr std::int32_t kQuickSide = 1024;
inline constexpr int kQuickRepetitions = 2;

// "1", "4" or "16" megapixels: the side of the square document.
inline std::int32_t sideOfMegapixels(std::string_view text) {
    if (text == "1") return 1024;
    if (text == "4") return 2048;
    if (text == "16") return 4096;
    throw std::invalid_argument("sizes are 1, 4 or 16 megapixels, not " + std::string(text));
}

// "1,4,16": the sides, in the order given.
inline std::vector<std::int32_t> parseSizes(std::string_view list) {
    std::vector<std::int32_t> sides;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        sides.push_back(sideOfMegapixels(list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    if (sides.empty()) {
        throw std::invalid_argument("--sizes needs at least one size");
    }
    return sides;
}

// A whole number from 1, digits only; `what` names the option in the message.
inline int parsePositive(std::string_view text, const char* what) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 100000) {
            throw std::invalid_argument(std::string(what) + " takes a positive number");
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1) {
        throw std::invalid_argument(std::string(what) + " takes a positive number");
    }
    return value;
}
