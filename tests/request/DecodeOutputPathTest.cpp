// decodeOutputPath on its own (natively over our strict decoder, in the
// Windows program over the real MultiByteToWideChar), and a bad path in a
// capture, which is found only once the pixels are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/CaptureFailure.h"
#include "platform/TextConversion.h"
#include "request/DecodeOutputPath.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/CallPositions.h"
#include "tests/support/CaptureFixture.h"

namespace {

constexpr char kBadEscape[] = "Invalid encoded path";
constexpr char kBadUtf8[] = "Invalid output path encoding";

struct Case {
    std::string encoded;
    std::optional<std::u16string> directory; // nullopt: fails with `failure`
    const char* failure = nullptr;
};

Case fails(std::string encoded, const char* failure) {
    return {std::move(encoded), std::nullopt, failure};
}

std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            text += c;
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            text += "\\x";
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
    }
    return text;
}

TEST(DecodeOutputPath, PercentDecodesThenConvertsStrictUtf8ToUtf16) {
    // clang-format off
    const Case cases[] = {
        {"C%3A%2Fcaptures", u"C:/captures"},
        {"%3a", u":"},
        {"%3A", u":"},
        {"%c3%A9", u"\u00E9"},
        {"%e2%82%Ac", u"\u20AC"}, // cases mixed within one escape
        {"%ef%BF%bD", u"\uFFFD"},
        {"%2541", u"%41"},         // decoded once, not again
        {"a+b", u"a+b"},
        {"C:/caf\xC3\xA9", u"C:/caf\u00E9"}, // unescaped UTF-8 passes through
        {"%C3\xA9", u"\u00E9"},              // an escape and a raw byte make one character
        {"%F0%9F%93%81", u"\U0001F4C1"},     // above U+FFFF: a surrogate pair
        {"\xF0\x9F\x93\x81", u"\U0001F4C1"},
        {"", u""},
        fails("%zz", kBadEscape),
        fails("%4g", kBadEscape),
        fails("abc%", kBadEscape),
        fails("abc%4", kBadEscape),
        fails("%%41", kBadEscape),
        fails("%00", kBadEscape),
        fails(std::string("a\0b", 3), kBadEscape), // never sent by the request; refused, not cut short
        fails("%C3", kBadUtf8),                    // truncated
        fails("%FF", kBadUtf8),
        fails("%C0%AF", kBadUtf8),    // overlong '/'
        fails("%ED%A0%80", kBadUtf8), // an encoded surrogate
        fails("%F4%90%80%80", kBadUtf8), // above U+10FFFF
        fails("a\xC3", kBadUtf8),
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.encoded));
        try {
            const Utf16Text directory = decodeOutputPath(c.encoded);
            ASSERT_TRUE(c.directory.has_value()) << "expected " << c.failure;
            std::u16string units;
            for (const Utf16Unit unit : directory) {
                units += static_cast<char16_t>(unit);
            }
            EXPECT_TRUE(units == *c.directory) << units.size() << " units";
        } catch (const CaptureFailure& failure) {
            ASSERT_FALSE(c.directory.has_value()) << failure.what();
            EXPECT_EQ(std::string(failure.what()), c.failure);
        }
    }
}

// The converter under decodeOutputPath given a destination that is exactly
// large enough or too small: a conversion that does not fit, by one unit or
// by half a surrogate pair, gives 0 and writes nothing past the capacity.
TEST(DecodeOutputPath, ConversionThatDoesNotFitItsCapacityGivesZeroAndStaysInside) {
    struct CapacityCase {
        const char* text;
        int capacity;
        std::u16string units; // terminator included; empty: does not fit
    };
    const CapacityCase cases[] = {
        {"abc", 4, std::u16string(u"abc", 4)},
        {"abc", 3, u""}, // one short: no room for the terminator
        {"caf\xC3\xA9", 5, std::u16string(u"caf\u00E9", 5)},
        {"caf\xC3\xA9", 4, u""},
        {"\xF0\x9F\x93\x81", 3, std::u16string(u"\U0001F4C1", 3)},
        {"\xF0\x9F\x93\x81", 2, u""}, // the pair fits, the terminator does not
        {"\xF0\x9F\x93\x81", 1, u""}, // half the pair would fit
    };
    constexpr Utf16Unit kUntouched = 0x5A5A;
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(printable(c.text) + " in " + std::to_string(c.capacity) + " units");
        std::vector<Utf16Unit> destination(static_cast<std::size_t>(c.capacity) + 1, kUntouched);
        const int written = utf8ToUtf16(c.text, destination.data(), c.capacity);
        EXPECT_EQ(written, static_cast<int>(c.units.size()));
        EXPECT_EQ(destination.back(), kUntouched) << "a unit written past the capacity";
        if (!c.units.empty()) {
            EXPECT_TRUE(std::equal(c.units.begin(), c.units.end(), destination.begin()));
        }
    }
}

// The path is decoded only after every pixel was read; its failure then
// writes nothing.
TEST(DecodeOutputPath, ABadPathFailsTheCaptureAfterThePixelsAndWritesNothing) {
    struct CaptureCase {
        const char* suffix;
        const char* message;
    };
    for (const CaptureCase& c : {CaptureCase{"%zz", kBadEscape}, CaptureCase{"%FF", kBadUtf8}}) {
        SCOPED_TRACE(c.suffix);
        CaptureFixture capture{simhost::HostDocument::rgb({0, 0, 4, 6}, {.transparency = true, .selection = true}),
                               simhost::Request{}.region(1, 1, 5, 3)};
        simhost::SimulatedHost& host = capture.host();
        host.request().outputDirectory(capture.directory().encodedPath() + c.suffix);

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, c.message);
        // From the first read on: three colours, transparency and selection,
        // then the descriptor and the suite given back.
        const std::optional<std::size_t> firstRead = firstCallOf(host.log(), simhost::Operation::ReadPixels);
        ASSERT_TRUE(firstRead);
        std::vector<simhost::Operation> expected(5, simhost::Operation::ReadPixels);
        expected.push_back(simhost::Operation::Free);
        expected.push_back(simhost::Operation::ReleaseSuite);
        EXPECT_EQ(operationsBetween(host.log(), *firstRead), expected);
        EXPECT_TRUE(host.contractsKept());
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

} // namespace
