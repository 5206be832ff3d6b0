// Well-formed UTF-8 as the Unicode standard defines it (Chapter 3, table
// "Well-Formed UTF-8 Byte Sequences"), converted to UTF-16 code units.
// Written from the table on its own, apart from the module's converter
// (platform/) and the harness's check (tools/common/Utf8Sequence.h) on
// purpose: the differential oracle of the module's converter shares no code
// with what it judges or with the harness around it.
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
