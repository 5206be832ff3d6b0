// A text as a JSON string: the two characters JSON escapes by name and every
// control character as \u00XX, UTF-8 kept as it is and each byte that is not
// UTF-8 replaced by U+FFFD, so that what qbv-verify and the manifest write is
// always JSON, whatever a folder is named.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/JsonString.h"

namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsTheRest) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain/path 1", R"("plain/path 1")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\n\t", R"("\u000a\u0009")"},
        {"\x10\x1b\x1f", R"("\u0010\u001b\u001f")"}, // the second digit of the escape
        {" \x7f", "\" \x7f\""},                      // DEL needs no escape
        {"\xC3\xA9\xE4\xBA\x8C\xF0\x9F\x98\x80", "\"\xC3\xA9\xE4\xBA\x8C\xF0\x9F\x98\x80\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},                                      // not UTF-8
        {"\xE4\xBA", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}, // cut short: each byte replaced
        {"\xC3\xA9\x80", "\"\xC3\xA9\xEF\xBF\xBD\""}, // a continuation byte too many
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolcommon::jsonString(c.text), c.json) << c.json;
    }
}

} // namespace
