// A small, strict JSON reader (RFC 8259) for the result record: the whole
// text must be one value with nothing but white space around it. Numbers are
// kept as their text, so that the record's integers are judged as written.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace verify {

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text; // number: its literal text; string: the decoded UTF-8
    std::vector<JsonValue> items;
    // In order; duplicate names are refused. A vector may hold a type still
    // incomplete here; a std::pair may not (clang's check of pair's
    // constructors needs JsonValue whole).
    std::vector<JsonMember> members;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// The text is not JSON; the message says what and at which byte.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

JsonValue parseJson(const std::string& text);

} // namespace verify
