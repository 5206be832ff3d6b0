// Well-formed UTF-8 as the Unicode standard defines it (Chapter 3, table
// "Well-Formed UTF-8 Byte Sequences"), converted to UTF-16 code units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzzcheck {

// The UTF-16 units of `bytes` when every byte belongs to a well-formed
// sequence of the table; nothing otherwise. Code points above U+FFFF become
// surrogate pairs. An empty input gives an empty result.
std::optional<std::u16string> utf16FromWellFormedUtf8(std::string_view bytes);

} // namespace fuzzcheck
