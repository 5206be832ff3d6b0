#include "tools/common/Utf8Sequence.h"

#include <cstdint>

namespace toolcommon {
namespace {

struct SequenceStart {
    std::size_t length = 0;  // 0: no sequence starts with this byte
    std::uint8_t low = 0x80; // the range of the second byte; the third and fourth are 80..BF
    std::uint8_t high = 0xBF;
};

// The table of well-formed sequences by their first byte (the Unicode
// standard's, chapter 3): C0, C1 and F5..FF start none, E0 and F0 would be
// overlong below A0 and 90, ED past 9F a surrogate, F4 past 8F beyond U+10FFFF.
SequenceStart startOf(std::uint8_t lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

} // namespace

std::size_t utf8FittingBytes(std::string_view text, std::size_t at) {
    const SequenceStart start = startOf(static_cast<std::uint8_t>(text[at]));
    if (start.length == 0) return 0;
    std::size_t fitting = 1;
    for (; fitting < start.length && at + fitting < text.size(); ++fitting) {
        const auto byte = static_cast<std::uint8_t>(text[at + fitting]);
        const std::uint8_t low = fitting == 1 ? start.low : 0x80;
        const std::uint8_t high = fitting == 1 ? start.high : 0xBF;
        if (byte < low || byte > high) break;
    }
    return fitting;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const std::size_t fitting = utf8FittingBytes(text, at);
    return fitting == startOf(static_cast<std::uint8_t>(text[at])).length ? fitting : 0;
}

} // namespace toolcommon
