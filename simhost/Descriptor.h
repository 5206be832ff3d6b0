// The script's descriptor as the simulated host holds it, and the builder of
// capture requests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "host/HostTypes.h"

namespace simhost {

// One value of a descriptor key.
struct DescriptorValue {
    enum class Kind : std::uint8_t { Boolean, Integer, String };
    Kind kind = Kind::Integer;
    ::Boolean boolean = 0;
    std::int32_t integer = 0;
    std::string text; // bytes, any content

    static DescriptorValue ofBoolean(::Boolean value) { return {Kind::Boolean, value, 0, {}}; }
    static DescriptorValue ofInteger(std::int32_t value) { return {Kind::Integer, 0, value, {}}; }
    static DescriptorValue ofString(std::string value) { return {Kind::String, 0, 0, std::move(value)}; }
};

// Keys (four-character codes) and their values. A getter of a missing key
// returns keyMissingResult, a getter of the wrong kind wrongKindResult,
// HasKey stores whether the key is present.
using Descriptor = std::map<std::uint32_t, DescriptorValue>;

inline constexpr std::int16_t keyMissingResult = -1715;
inline constexpr std::int16_t wrongKindResult = -1700;

// A capture request, built the way a calling script builds its descriptor:
//   Request{}.outputDirectory(dir.encodedPath()).region(l, t, r, b).dirty(false).selection(true)
// Starts with 'pDty' 0, 'pDir' "", 'pLft' 'pTop' 'pRgt' 'pBot' 0, and no 'pSel'.
class Request {
public:
    Request();

    Request& dirty(::Boolean value);               // 'pDty': the value for the record's dirty flag
    Request& outputDirectory(std::string encoded); // 'pDir': percent-encoded UTF-8 (TempDirectory::encodedPath())
    Request& region(std::int32_t left, std::int32_t top, std::int32_t right,
                    std::int32_t bottom);                   // 'pLft' 'pTop' 'pRgt' 'pBot'
    Request& region(const VRect& rect);                     // the same from a VRect
    Request& selection(::Boolean value);                    // 'pSel'
    Request& set(std::uint32_t key, DescriptorValue value); // any key, any kind
    Request& remove(std::uint32_t key);                     // make a key absent

    [[nodiscard]] const Descriptor& descriptor() const { return descriptor_; }

private:
    Descriptor descriptor_;
};

} // namespace simhost
