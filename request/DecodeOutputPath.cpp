/*
 * The path goes through two stages: percentDecode turns the escapes into raw bytes, then
 * utf8ToUtf16 runs twice, first without a destination to measure and then to fill a buffer of
 * exactly that size. Either stage raises CaptureFailure on bad input.
 */
#include "request/DecodeOutputPath.h"

#include <cstddef>
#include <optional>

#include "common/CaptureFailure.h"
#include "platform/TextConversion.h"

namespace {

std::optional<unsigned> hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned>(digit - 'A' + 10);
    }
    return std::nullopt;
}

std::string percentDecode(const std::string& encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\0') {
            // The request reader never delivers one; a direct caller's NUL
            // would cut the text short at the conversion.
            throw CaptureFailure("Invalid encoded path");
        }
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 fails, while "%41"
        // passes.
        if (i + 2 >= encoded.size()) {
            throw CaptureFailure("Invalid encoded path");
        }
        const auto high = hexDigitValue(encoded[i + 1]);
        const auto low = hexDigitValue(encoded[i + 2]);
        if (!high || !low || (*high == 0 && *low == 0)) {
            throw CaptureFailure("Invalid encoded path");
        }
        decoded += static_cast<char>(*high * 16 + *low);
        // Steps over the digits, so decoded output is never decoded again: "%2541" gives "%41",
        // not "A".
        i += 2;
    }
    return decoded;
}

} // namespace

Utf16Text decodeOutputPath(const std::string& encodedOutputPath) {
    const std::string utf8 = percentDecode(encodedOutputPath);
    // The count includes the terminator: an empty text gives 1, and 0 means the conversion failed.
    const int units = utf8ToUtf16(utf8.c_str(), nullptr, 0);
    if (units <= 0) {
        throw CaptureFailure("Invalid output path encoding");
    }
    Utf16Text directory(static_cast<std::size_t>(units), Utf16Unit{0});
    if (utf8ToUtf16(utf8.c_str(), directory.data(), units) != units) {
        throw CaptureFailure("Invalid output path encoding");
    }
    directory.pop_back(); // the terminator
    return directory;
}
