// UTF-8 as the harness checks it: well-formed sequences only (RFC 3629: no
// overlong form, no encoded surrogate, nothing past U+10FFFF), as a strict
// UTF-8 to UTF-16 conversion takes them. The module's own converter
// (platform/) and the fuzzers' oracle (fuzz/oracle/) keep their own.
#pragma once

#include <cstddef>
#include <string_view>

namespace toolcommon {

// The length (1 to 4) of the well-formed sequence that starts at
// `text[at]`, or 0 when the bytes there do not form one (`at` inside the text).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// How many bytes from `text[at]` on fit a well-formed sequence before the
// first byte that does not: the sequence's length when it is well formed;
// when not, the first wrong byte is at `at` plus this (the end of the text
// when the text stops short).
std::size_t utf8FittingBytes(std::string_view text, std::size_t at);

} // namespace toolcommon
