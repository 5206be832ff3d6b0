/*
 * Runs one encoded text through the module's decoder and through the separate rules, and words the
 * first difference as a sentence for a report. The rules are asked first, so their answer is at
 * hand both where the decoder returns and where it throws. Agreement has two forms, equal units or
 * equal failure messages, and both end in an empty optional.
 */
#include "fuzz/decode_output_path/DecodeOutputPathCheck.h"

#include <cstdio>
#include <exception>
#include <typeinfo>

#include "common/CaptureFailure.h"
#include "fuzz/oracle/OutputPathRules.h"
#include "request/DecodeOutputPath.h"

namespace fuzzcheck {

namespace {

std::string units(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        // Four digits, a space and the terminator take 6 of the 8 bytes; the unit 0xE9 prints as
        // "00E9 ".
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(unit));
        out += hex;
    }
    return out.empty() ? "(none)" : out;
}

} // namespace

std::string printable(std::string_view bytes, std::size_t limit) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Made unsigned first, since a plain char may be negative and would then print
        // sign-extended.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    out += "\"";
    if (bytes.size() > limit) {
        out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}

std::optional<std::string> checkDecodeOutputPath(std::string_view encoded) {
    const ExpectedOutputPath expected = expectOutputPath(encoded);
    const std::string input = "decodeOutputPath(" + printable(encoded) + "): ";
    std::u16string decoded;
    try {
        const Utf16Text result = decodeOutputPath(std::string(encoded));
        decoded.assign(result.begin(), result.end());
    } catch (const CaptureFailure& failure) {
        // A failure is right only when the rules refuse the text as well. The messages must then
        // match too, so a bad escape cannot pass for bad UTF-8.
        if (expected.verdict == ExpectedOutputPath::Verdict::Decoded) {
            return input + "failed with \"" + failure.what() + "\", the rules give the units " + units(expected.utf16);
        }
        if (failure.what() != expected.message()) {
            return input + "failed with \"" + failure.what() + "\", the rules give \"" + expected.message() + "\"";
        }
        return std::nullopt;
    } catch (const std::exception& failure) {
        // Another exception type is a problem even where the rules expect a failure.
        return input + "raised a " + typeid(failure).name() + " (\"" + failure.what() + "\"), not a CaptureFailure";
    }
    if (expected.verdict != ExpectedOutputPath::Verdict::Decoded) {
        return input + "gave the units " + units(decoded) + ", the rules give \"" + expected.message() + "\"";
    }
    if (decoded != expected.utf16) {
        return input + "gave the units " + units(decoded) + ", the rules give " + units(expected.utf16);
    }
    return std::nullopt;
}

} // namespace fuzzcheck
