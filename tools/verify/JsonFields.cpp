/*
 * Matches a parsed object's members to a list of keys in one pass, and reads numbers from their
 * text.
 */
#include "tools/verify/JsonFields.h"

#include <cstring>

namespace verify {

std::optional<std::uint64_t> wholeNumber(const JsonValue& value) {
    // The largest 64-bit value has 20 digits, so longer text is refused at once; 20 digits may
    // still be too many.
    if (value.kind != JsonValue::Kind::number || value.text.empty() || value.text.size() > 20) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : value.text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying: after 1844674407370955161 a digit 5 still fits, a 6 does not.
        if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

// Keeps pointers into `object` and to the key texts, so both must outlive this.
JsonFields::JsonFields(const JsonValue& object, std::vector<const char*> keys)
    : keys_(std::move(keys)), found_(keys_.size(), nullptr) {
    std::size_t known = 0; // the keys found so far
    for (const auto& member : object.members) {
        std::size_t key = 0;
        while (key < keys_.size() && member.name != keys_[key]) ++key;
        if (key == keys_.size()) {
            unexpected_.push_back(member.name);
            continue;
        }
        found_[key] = &member.value;
        // With keys a, b, the members b, a fail at once: b is key 1 while 0 are known.
        inOrder_ = inOrder_ && key == known;
        ++known;
    }
}

const JsonValue* JsonFields::operator[](const char* key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (std::strcmp(key, keys_[i]) == 0) return found_[i];
    }
    return nullptr;
}

std::vector<const char*> JsonFields::missing() const {
    std::vector<const char*> keys;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (found_[i] == nullptr) keys.push_back(keys_[i]);
    }
    return keys;
}

} // namespace verify
