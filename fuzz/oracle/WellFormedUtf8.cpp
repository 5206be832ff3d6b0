/*
 * Converts UTF-8 by table lookup: the lead byte picks a row, the row gives the length and the
 * ranges of the following bytes, and the payload bits gathered on the way become one or two UTF-16
 * units. Nothing partial is returned; the first bad or cut sequence ends the conversion.
 */
#include "fuzz/oracle/WellFormedUtf8.h"

#include <array>
#include <cstdint>

namespace fuzzcheck {

namespace {

struct ByteRange {
    std::uint8_t low;
    std::uint8_t high;
    [[nodiscard]] bool holds(std::uint8_t b) const { return b >= low && b <= high; }
};

// One row of the standard's table: the ranges of the first to the last byte.
struct SequenceForm {
    std::size_t length;
    std::array<ByteRange, 4> bytes;
};

constexpr ByteRange tail{0x80, 0xBF};
// clang-format off
constexpr std::array<SequenceForm, 9> kWellFormed{{
    {1, {{{0x00, 0x7F}, {}, {}, {}}}},           // U+0000..U+007F
    {2, {{{0xC2, 0xDF}, tail, {}, {}}}},         // U+0080..U+07FF
    {3, {{{0xE0, 0xE0}, {0xA0, 0xBF}, tail, {}}}}, // U+0800..U+0FFF
    {3, {{{0xE1, 0xEC}, tail, tail, {}}}},       // U+1000..U+CFFF
    {3, {{{0xED, 0xED}, {0x80, 0x9F}, tail, {}}}}, // U+D000..U+D7FF
    {3, {{{0xEE, 0xEF}, tail, tail, {}}}},       // U+E000..U+FFFF
    {4, {{{0xF0, 0xF0}, {0x90, 0xBF}, tail, tail}}}, // U+10000..U+3FFFF
    {4, {{{0xF1, 0xF3}, tail, tail, tail}}},     // U+40000..U+FFFFF
    {4, {{{0xF4, 0xF4}, {0x80, 0x8F}, tail, tail}}}, // U+100000..U+10FFFF
}};
// clang-format on

// The payload bits of the lead byte of a sequence of `length` bytes.
std::uint32_t leadBits(std::uint8_t lead, std::size_t length) {
    switch (length) {
    case 1: return lead;
    case 2: return lead & 0x1Fu;
    case 3: return lead & 0x0Fu;
    default: return lead & 0x07u;
    }
}

// Expects a code point up to 0x10FFFF that is no surrogate, which the table ensures. U+1F600 has
// offset 0xF600, hence 0xD800 + 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
void appendUtf16(std::u16string& out, std::uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    const std::uint32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

} // namespace

std::optional<std::u16string> utf16FromWellFormedUtf8(std::string_view bytes) {
    std::u16string out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        const SequenceForm* form = nullptr;
        for (const SequenceForm& candidate : kWellFormed) {
            if (candidate.bytes[0].holds(lead)) {
                form = &candidate;
                break;
            }
        }
        // No row starts with 80 to C1 or F5 to FF. The length test must come before the loop
        // below, which reads the rest of the sequence.
        if (form == nullptr || bytes.size() - at < form->length) {
            return std::nullopt;
        }
        std::uint32_t codePoint = leadBits(lead, form->length);
        for (std::size_t k = 1; k < form->length; ++k) {
            const auto b = static_cast<std::uint8_t>(bytes[at + k]);
            // The narrower ranges of the second byte shut out overlong forms and surrogates: ED A0
            // 80 fails here because the ED row ends at 9F.
            if (!form->bytes[k].holds(b)) {
                return std::nullopt;
            }
            // For C3 A9 the lead leaves 0x03, shifted to 0xC0, and the tail adds 0x29: U+00E9.
            codePoint = (codePoint << 6) | (b & 0x3Fu);
        }
        appendUtf16(out, codePoint);
        at += form->length;
    }
    return out;
}

} // namespace fuzzcheck
