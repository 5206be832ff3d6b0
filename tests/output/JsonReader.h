// A small strict reader of JSON text (RFC 8259), written for the tests so
// that the result record is checked by a parser and not only by comparing
// text. It accepts exactly one value with optional surrounding whitespace and
// rejects everything else: trailing commas, single quotes, leading zeros,
// control characters in strings, bad escapes, unpaired surrogates, text after
// the value. Object members keep their order and duplicates are kept, so a
// test can check both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string number;                    // the number's text exactly as written
    std::optional<std::int64_t> integer{}; // its value, when it has no fraction or exponent and fits
    std::string text;                      // a string's value, UTF-8
    std::vector<JsonValue> items;          // an array's elements
    std::vector<std::pair<std::string, JsonValue>> members; // an object's members, in order
};

// The value of `text`, or nothing when `text` is not valid JSON.
std::optional<JsonValue> parseJson(std::string_view text);
