/*
 * Builds a request as a keyed map that starts with defaults, which chained calls then replace.
 * Each setter wraps its argument in a value of the matching kind and passes it to one store step.
 */
#include "simhost/Descriptor.h"

#include "request/RequestKeys.h"

namespace simhost {

Request::Request() {
    dirty(0);
    outputDirectory("");
    region(0, 0, 0, 0);
}

Request& Request::dirty(::Boolean value) {
    return set(keyMarkDirty, DescriptorValue::ofBoolean(value));
}

Request& Request::outputDirectory(std::string encoded) {
    return set(keyOutputDirectory, DescriptorValue::ofString(std::move(encoded)));
}

Request& Request::region(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    set(keyLeft, DescriptorValue::ofInteger(left));
    set(keyTop, DescriptorValue::ofInteger(top));
    set(keyRight, DescriptorValue::ofInteger(right));
    return set(keyBottom, DescriptorValue::ofInteger(bottom));
}

Request& Request::region(const VRect& rect) {
    return region(rect.left, rect.top, rect.right, rect.bottom);
}

Request& Request::selection(::Boolean value) {
    return set(keyIncludeSelection, DescriptorValue::ofBoolean(value));
}

Request& Request::set(std::uint32_t key, DescriptorValue value) {
    // Replaces the whole value, kind included, so the last call for a key wins. The kind is not
    // checked against the key.
    descriptor_[key] = std::move(value);
    return *this;
}

Request& Request::remove(std::uint32_t key) {
    // Erasing an absent key does nothing.
    descriptor_.erase(key);
    return *this;
}

} // namespace simhost
