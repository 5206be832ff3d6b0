// The record check's JSON reader accepts JSON and nothing else: the check
// is only as good as the reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "tools/verify/JsonValue.h"

namespace {

using verify::JsonError;
using verify::JsonValue;
using verify::parseJson;

TEST(JsonReader, ReadsValuesWithMembersInOrder) {
    // One text covers whitespace at both ends, nesting, and the kinds of value. The member b
    // stands before a, so a reader that sorted names would fail.
    const JsonValue value =
        parseJson(" {\"b\" : [1, -0, 2.5e-3, \"a\\u00e9\\ud83d\\ude00\\n\", null, {}], \"a\":false}\r\n");
    ASSERT_EQ(value.kind, JsonValue::Kind::object);
    ASSERT_EQ(value.members.size(), 2u);
    EXPECT_EQ(value.members[0].name, "b");
    EXPECT_EQ(value.members[1].name, "a");
    EXPECT_EQ(value.members[1].value.kind, JsonValue::Kind::boolean);
    EXPECT_FALSE(value.members[1].value.boolean);
    const auto& items = value.members[0].value.items;
    // Stops the test on a wrong count, as the lines below index up to 5.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].text, "1");
    // Comparing text shows that the sign of -0 survives, which an integer value would lose.
    EXPECT_EQ(items[1].text, "-0");
    EXPECT_EQ(items[2].text, "2.5e-3");
    EXPECT_EQ(items[3].kind, JsonValue::Kind::string);
    // The escape 00e9 becomes the two bytes C3 A9, and the surrogate pair becomes one four-byte
    // sequence, not two of three bytes.
    EXPECT_EQ(items[3].text, "a\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(items[4].kind, JsonValue::Kind::null);
    EXPECT_EQ(items[5].kind, JsonValue::Kind::object);
}

// Most entries break the grammar in one place. The last is well formed but names a twice, and this
// reader refuses that too.
TEST(JsonReader, RefusesWhatIsNotJson) {
    // clang-format off
    const char* const refused[] = {
        "",           "{",           "{}}",          "{\"a\":1,}",     "[1,]",          "{'a':1}",
        "{\"a\":01}", "{\"a\":1.}",  "{\"a\":.5}",   "{\"a\":-}",      "{\"a\":1e}",    "{\"a\":+1}",
        "{\"a\":tru}", "{\"a\"}",    "{\"a\" 1}",    "{a:1}",          "{\"a\":1} x",   "{\"a\":\"\x01\"}",
        "{\"a\":\"\\q\"}", "{\"a\":\"\\ud800\"}", "{\"a\":\"\\udc00\"}", "{\"a\":\"\\u12g4\"}", "\"open",
        "{\"a\":1}{}", "TRUE", "{\"a\":1,\"a\":2}",
    };
    // clang-format on
    for (const char* text : refused) {
        EXPECT_THROW(parseJson(text), JsonError) << text;
    }
}

TEST(JsonReader, NestingIsBoundedInsteadOfExhaustingTheStack) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so depth alone is the reason for refusal. The 60 levels below must
    // still pass, which keeps the limit from being set too low.
    EXPECT_THROW(parseJson(deep), JsonError);
    EXPECT_NO_THROW(parseJson(std::string(60, '[') + std::string(60, ']')));
}

} // namespace
