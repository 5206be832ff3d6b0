// Reading the fields of a parsed JSON object (JsonValue.h), for the result
// record and the manifest alike: its members matched against the keys it
// may have, and whole numbers judged as they are written. The wording of a
// problem is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/verify/JsonValue.h"

namespace verify {

// A whole number as written: digits alone (no sign, fraction or exponent),
// that fits 64 bits; nothing for any other value.
std::optional<std::uint64_t> wholeNumber(const JsonValue& value);

// An object's members against the keys it may have. The parser refuses a
// name twice, so each key is found at most once.
class JsonFields {
public:
    JsonFields(const JsonValue& object, std::vector<const char*> keys);

    // The value of `key`, one of the keys given; null when it is missing.
    [[nodiscard]] const JsonValue* operator[](const char* key) const;
    // The members' names that are none of the keys, in the object's order.
    [[nodiscard]] const std::vector<std::string>& unexpected() const { return unexpected_; }
    // The keys the object does not have, in the order given.
    [[nodiscard]] std::vector<const char*> missing() const;
    // Whether every key is there and the keys come in the order given (other
    // names between them aside).
    [[nodiscard]] bool keysInOrder() const { return inOrder_ && missing().empty(); }

private:
    std::vector<const char*> keys_;
    std::vector<const JsonValue*> found_;
    std::vector<std::string> unexpected_;
    bool inOrder_ = true;
};

} // namespace verify
