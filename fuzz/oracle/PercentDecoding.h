// Percent-decoding of an output directory by the transport rules alone,
// written from those rules as a check on the module's decoder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzzcheck {

// Decodes `encoded` in one pass from left to right. Every byte other than
// '%' is kept as it is; '%' must be followed by two hexadecimal digits (either
// case, mixed allowed) that give a byte other than 0. Returns nothing for a
// '%' without two digits after it, a non-digit there, the escape %00, or a
// NUL byte anywhere in the text. The output is not scanned again.
std::optional<std::string> percentDecodeByRule(std::string_view encoded);

// The longest decodable beginning: the bytes decoded up to the first byte at
// which percentDecodeByRule would give up (everything when it succeeds).
// Every prefix of `encoded` that decodes at all decodes to a prefix of this.
std::string percentDecodeLeadingPart(std::string_view encoded);

} // namespace fuzzcheck
