// One decoding of an output directory by the module, judged by the rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzzcheck {

// Runs the module's decodeOutputPath on `encoded` and compares it with
// expectOutputPath: the same UTF-16 units, or the same failure message.
// Returns what differed, or nothing when they agree.
std::optional<std::string> checkDecodeOutputPath(std::string_view encoded);

// `bytes` as C-style escaped text, cut after `limit` bytes: for reports.
std::string printable(std::string_view bytes, std::size_t limit = 200);

} // namespace fuzzcheck
