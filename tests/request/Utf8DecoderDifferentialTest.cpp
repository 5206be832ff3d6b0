// Our strict UTF-8 decoder (the native build's) against the real
// MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS) in the same Windows
// process: the same byte strings must be accepted or refused alike and give
// the same UTF-16 units.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/Utf8Encoding.h"
#include "platform/TextConversion.h" // our decoder, compiled into this program

namespace {

// Both converters return this type, so one comparison of `units` and `text` covers refusal, length
// and content. The count includes the terminator, so even the empty string gives 1 when accepted
// and 0 can only mean failure.
struct Conversion {
    int units = 0;     // 0: refused
    std::wstring text; // the units, terminator included
};

// Converts in two calls: the first has no destination and only asks how many units are needed, the
// second fills a buffer of that size. The length -1 makes the API read up to the zero byte, so the
// input must hold no embedded zero. "\xC3\xA9" gives 2 units: U+00E9 and the terminator.
Conversion viaWindows(const std::string& bytes) {
    Conversion result;
    result.units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.c_str(), -1, nullptr, 0);
    if (result.units > 0) {
        result.text.assign(static_cast<std::size_t>(result.units), L'\0');
        const int written =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.c_str(), -1, result.text.data(), result.units);
        EXPECT_EQ(written, result.units);
    }
    return result;
}

// Goes through the same query-then-fill steps as viaWindows, so a decoder whose count and output
// disagree fails here even before the two results are compared. After a refusal `text` stays empty
// on both sides and compares equal.
Conversion viaOurDecoder(const std::string& bytes) {
    Conversion result;
    result.units = utf8ToUtf16(bytes.c_str(), nullptr, 0);
    if (result.units > 0) {
        result.text.assign(static_cast<std::size_t>(result.units), L'\0');
        const int written = utf8ToUtf16(bytes.c_str(), result.text.data(), result.units);
        EXPECT_EQ(written, result.units);
    }
    return result;
}

// Shows the bytes as hex, since the failing inputs are often not printable. The cast to unsigned
// char matters where char is signed: 0xC3 would be negative and index outside kDigits, whereas 195
// gives 12 and 3, "C3 ".
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        out += ' ';
    }
    return out;
}

std::string utf8Of(char32_t codePoint) { // surrogates and values above U+10FFFF too, on purpose
    std::string out;
    appendUtf8(out, codePoint);
    return out;
}

std::vector<std::string> casesToCompare() {
    // clang-format off
    std::vector<std::string> cases = {
        "C:/captures", "a+b", "\xC3\xA9", "\xC3", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF0\x9F\x98\x80", "\xE0\x80\x80", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xC1\xBF", "\xC2\x80", "\x80", "\xBF", "abc\xE2\x82", "\xE2\x82\xAC",
        "\xF8\x88\x80\x80\x80", "\xFE", "",
    };
    // clang-format on
    // Every lead byte followed by every second byte.
    for (int first = 1; first < 256; ++first) {
        // Both loops start at 1 because a zero byte would end the string for the decoders. That
        // makes 255 * 255 = 65025 pairs.
        for (int second = 1; second < 256; ++second) {
            // The braces select the initializer-list constructor and give two bytes; with
            // parentheses the first value would be taken as a repeat count.
            cases.push_back(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
    // Three- and four-byte sequences around every boundary, well-formed or not.
    const char32_t boundaries[] = {0x7F,    0x80,    0x7FF,   0x800,    0xFFF,    0x1000,   0xD7FF,   0xD800,
                                   0xDBFF,  0xDC00,  0xDFFF,  0xE000,   0xFFFD,   0xFFFE,   0xFFFF,   0x10000,
                                   0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF, 0x110000, 0x13FFFF, 0x1FFFFF};
    for (const char32_t codePoint : boundaries) {
        const std::string encoded = utf8Of(codePoint);
        cases.push_back(encoded);
        cases.push_back("x" + encoded + "y");
        // A three-byte encoding is cut after 1 and 2 bytes. Each prefix is tried alone, where the
        // terminator interrupts the sequence, and before "z", where an ordinary character does.
        for (std::size_t cut = 1; cut < encoded.size(); ++cut) {
            cases.push_back(encoded.substr(0, cut));
            cases.push_back(encoded.substr(0, cut) + "z");
        }
    }
    // Random byte strings, biased towards bytes that start or continue sequences.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<int> highByte(0x80, 0xF7);
    for (int i = 0; i < 5000; ++i) {
        std::string bytes;
        const int n = length(random);
        for (int j = 0; j < n; ++j) {
            // One random bit chooses the range: about half the bytes come from 1 to 0xFF, the rest
            // from 0x80 to 0xF7. Neither range contains zero, so the whole string reaches the
            // decoders.
            bytes += static_cast<char>((random() & 1) != 0 ? anyByte(random) : highByte(random));
        }
        cases.push_back(bytes);
    }
    // Random well-formed text, which must be accepted with the same units.
    std::uniform_int_distribution<std::uint32_t> anyCodePoint(1, 0x10FFFF);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes;
        for (int j = 0; j < 4; ++j) {
            char32_t c = anyCodePoint(random);
            if (c >= 0xD800 && c <= 0xDFFF) {
                // Moves the surrogates, which well-formed UTF-8 may not encode, onto valid code
                // points just below them: 0xD800 becomes 0xD000 and 0xDFFF becomes 0xD7FF.
                c -= 0x800;
            }
            bytes += utf8Of(c);
        }
        cases.push_back(bytes);
    }
    return cases;
}

TEST(Utf8DecoderAgainstWindows, AcceptsRefusesAndConvertsAlike) {
    int compared = 0;
    int differences = 0;
    for (const std::string& bytes : casesToCompare()) {
        const Conversion windows = viaWindows(bytes);
        const Conversion ours = viaOurDecoder(bytes);
        ++compared;
        if (windows.units != ours.units || windows.text != ours.text) {
            // The counter rises for each difference, but only the first 20 are printed, so a broad
            // failure stays readable and the total below is still right.
            if (++differences <= 20) {
                ADD_FAILURE() << "bytes " << hex(bytes) << ": Windows gives " << windows.units << " units, ours "
                              << ours.units;
            }
        }
    }
    EXPECT_EQ(differences, 0) << "of " << compared << " byte strings";
    // Guards against a shrunken case list passing unnoticed: the byte pairs and the random strings
    // alone make 65025 + 5000 + 2000 = 72025.
    EXPECT_GT(compared, 70000);
}

// "abc" needs 4 units with its terminator and the buffer has 2, so both must return 0 rather than
// a shortened count.
TEST(Utf8DecoderAgainstWindows, RefusesATooSmallDestinationLikeWindows) {
    wchar_t small[2] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "abc", -1, small, 2), 0);
    EXPECT_EQ(utf8ToUtf16("abc", small, 2), 0);
}

} // namespace
