// The harness's UTF-8 check at the edges of the table of well-formed
// sequences: the shortest and longest of each length, the leads no sequence
// starts with, overlong forms, surrogates, past U+10FFFF and cut short.
#include <gtest/gtest.h>

#include <string_view>

#include "tools/common/Utf8Sequence.h"

namespace {

struct Case {
    std::string_view text;
    std::size_t at;
    std::size_t length;  // of the well-formed sequence at `at`, 0 when ill-formed
    std::size_t fitting; // bytes before the first that does not fit
};

// clang-format off
constexpr Case kCases[] = {
    {"A", 0, 1, 1},
    {std::string_view("\0", 1), 0, 1, 1},
    {"\x7F", 0, 1, 1},
    {"\x80", 0, 0, 0},                 // a continuation byte alone
    {"\xBF", 0, 0, 0},
    {"\xC0\x80", 0, 0, 0},             // C0 and C1 start only overlong forms
    {"\xC1\xBF", 0, 0, 0},
    {"\xC2\x80", 0, 2, 2},             // U+0080
    {"\xDF\xBF", 0, 2, 2},             // U+07FF
    {"\xC2\x41", 0, 0, 1},
    {"\xE0\x9F\xBF", 0, 0, 1},         // overlong U+07FF
    {"\xE0\xA0\x80", 0, 3, 3},         // U+0800
    {"\xE1\x80\x80", 0, 3, 3},
    {"\xED\x9F\xBF", 0, 3, 3},         // U+D7FF
    {"\xED\xA0\x80", 0, 0, 1},         // U+D800, a surrogate
    {"\xED\xBF\xBF", 0, 0, 1},         // U+DFFF
    {"\xEE\x80\x80", 0, 3, 3},         // U+E000
    {"\xEF\xBF\xBF", 0, 3, 3},         // U+FFFF
    {"\xE2\x82\x28", 0, 0, 2},         // the third byte is wrong
    {"\xF0\x8F\xBF\xBF", 0, 0, 1},     // overlong U+FFFF
    {"\xF0\x90\x80\x80", 0, 4, 4},     // U+10000
    {"\xF3\xBF\xBF\xBF", 0, 4, 4},
    {"\xF4\x8F\xBF\xBF", 0, 4, 4},     // U+10FFFF
    {"\xF4\x90\x80\x80", 0, 0, 1},     // U+110000
    {"\xF5\x80\x80\x80", 0, 0, 0},
    {"\xFF", 0, 0, 0},
    {"\xF0\x9F\x98\x28", 0, 0, 3},     // the fourth byte is wrong
    {"\xC3", 0, 0, 1},                 // cut short by the end of the text
    {"\xE2\x82", 0, 0, 2},
    {"\xF0\x9F\x98", 0, 0, 3},
    {"ab\xC3\xA9", 2, 2, 2},           // at an offset
    {"ab\xC3\xA9", 3, 0, 0},
    {"\xC3\xA9\xE2\x82", 2, 0, 2},     // the text ends, not the sequence before
};
// clang-format on

TEST(Utf8Sequence, LengthAndFittingBytesAtTheTablesEdges) {
    for (const Case& c : kCases) {
        std::string shown;
        for (const char byte : c.text) shown += std::to_string(static_cast<unsigned char>(byte)) + " ";
        EXPECT_EQ(toolcommon::utf8SequenceLength(c.text, c.at), c.length) << shown << "at " << c.at;
        EXPECT_EQ(toolcommon::utf8FittingBytes(c.text, c.at), c.fitting) << shown << "at " << c.at;
    }
}

} // namespace
