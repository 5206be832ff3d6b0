// What decoding an output directory must give, by the rules alone: the
// percent escapes first, then strict UTF-8 to UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace fuzzcheck {

inline constexpr char kInvalidEncodedPath[] = "Invalid encoded path";
inline constexpr char kInvalidPathEncoding[] = "Invalid output path encoding";

struct ExpectedOutputPath {
    enum class Verdict { Decoded, InvalidEncodedPath, InvalidEncoding };
    Verdict verdict = Verdict::Decoded;
    std::string utf8;     // the percent-decoded bytes (Decoded only)
    std::u16string utf16; // the directory text, no terminator (Decoded only)

    // The failure message of the verdict; empty for Decoded.
    [[nodiscard]] std::string message() const;
};

ExpectedOutputPath expectOutputPath(std::string_view encoded);

} // namespace fuzzcheck
