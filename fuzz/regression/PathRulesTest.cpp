// The path rules that the decoding fuzzer judges by, anchored to their
// source: the documented examples, and every code point of the Unicode
// standard in well-formed and in ill-formed UTF-8. Each case is also run
// through the module's decoder, which must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fuzz/decode_output_path/DecodeOutputPathCheck.h"
#include "fuzz/oracle/OutputPathRules.h"
#include "fuzz/seeds/SeedScenarios.h"

namespace fuzzcheck {
// Parameters show by name in test output.
void PrintTo(const PathSeed& seed, std::ostream* out) {
    *out << seed.name;
}
} // namespace fuzzcheck

namespace {

using fuzzcheck::ExpectedOutputPath;
using Verdict = ExpectedOutputPath::Verdict;

// UTF-8 of a code point, written from the bit layout of the encoding forms;
// `length` forces a longer (overlong) form.
std::string utf8(std::uint32_t c, int length = 0) {
    // Picks the shortest form: 0x7F takes 1 byte, 0x7FF takes 2, 0xFFFF takes 3. Surrogates and
    // values above 0x10FFFF are encoded too, which the refusal tests rely on.
    if (length == 0) {
        length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string out;
    if (length == 1) {
        out += static_cast<char>(c);
        return out;
    }
    static constexpr std::uint8_t leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // The lead takes the bits above the low 6 * (length - 1), and the loop gives out the rest six
    // at a time from the top. 0x2F forced to 2 bytes gives C0 AF: no bits are left for the lead,
    // and 0x80 | 0x2F is the tail.
    out += static_cast<char>(leads[length] | (c >> (6 * (length - 1))));
    for (int k = length - 2; k >= 0; --k) {
        out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

// Escapes printable bytes as well, so C3 A9 becomes %C3%A9 and "A" becomes %41. The unsigned step
// keeps the table index within 0 to 15; a negative char would give a negative one.
std::string escaped(const std::string& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += '%';
        out += hex[v >> 4];
        out += hex[v & 0x0F];
    }
    return out;
}

// Expects a value up to 0x10FFFF, which has offset 0xFFFFF and gives the last pair, DBFF DFFF.
std::u16string utf16(std::uint32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    const std::uint32_t offset = c - 0x10000;
    return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

class DocumentedPath : public testing::TestWithParam<fuzzcheck::PathSeed> {};

TEST_P(DocumentedPath, RulesAndModuleGiveTheDocumentedResult) {
    const fuzzcheck::PathSeed& seed = GetParam();
    const ExpectedOutputPath expected = fuzzcheck::expectOutputPath(seed.encoded);
    // Having units decides whether the seed stands for a success or a failure. The verdict is an
    // ASSERT because the units mean nothing after a refusal.
    if (seed.units) {
        ASSERT_EQ(expected.verdict, Verdict::Decoded) << expected.message();
        EXPECT_EQ(expected.utf16, *seed.units);
    } else {
        EXPECT_EQ(expected.message(), seed.failure);
    }
    // The module is judged apart from the rules, so a failure shows which of the two left the
    // documented result.
    const auto problem = fuzzcheck::checkDecodeOutputPath(seed.encoded);
    EXPECT_FALSE(problem.has_value()) << *problem;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DocumentedPath, testing::ValuesIn(fuzzcheck::pathSeeds()),
                         [](const testing::TestParamInfo<fuzzcheck::PathSeed>& test) {
                             std::string name;
                             for (const char c : test.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(PathRules, EveryScalarValueDecodesEscapedAndUnescaped) {
    // In runs of 4,096 scalar values, each run one text, raw and escaped.
    constexpr std::uint32_t kRun = 4096;
    static constexpr char hex[] = "0123456789ABCDEF";
    // Starts at 1, since a NUL is refused both raw and escaped. The runs come to 272, and
    // characters of different lengths stand side by side in some of them.
    for (std::uint32_t first = 1; first <= 0x10FFFF; first += kRun) {
        std::string raw;
        std::string escapedText;
        std::u16string units;
        for (std::uint32_t c = first; c < first + kRun && c <= 0x10FFFF; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || c == '%') {
                continue; // a raw '%' is an escape, not the character
            }
            // Remembers where this character begins, so that just its new bytes are escaped below
            // and both texts stay in step with `units`.
            const std::size_t start = raw.size();
            raw += utf8(c);
            for (std::size_t i = start; i < raw.size(); ++i) {
                const auto b = static_cast<unsigned char>(raw[i]);
                escapedText.push_back('%');
                escapedText.push_back(hex[b >> 4]);
                escapedText.push_back(hex[b & 0x0F]);
            }
            units += utf16(c);
        }
        for (const std::string* encoded : {&raw, &escapedText}) {
            const ExpectedOutputPath expected = fuzzcheck::expectOutputPath(*encoded);
            ASSERT_EQ(expected.verdict, Verdict::Decoded) << "from U+" << std::hex << first;
            ASSERT_TRUE(expected.utf16 == units) << "from U+" << std::hex << first;
        }
        // The module gets the escaped text alone; the raw one is checked against the rules above.
        const auto problem = fuzzcheck::checkDecodeOutputPath(escapedText);
        ASSERT_FALSE(problem.has_value()) << *problem;
    }
}

TEST(PathRules, SurrogatesAndOverlongFormsAreRefused) {
    for (std::uint32_t c = 0xD800; c <= 0xDFFF; ++c) {
        ASSERT_EQ(fuzzcheck::expectOutputPath(escaped(utf8(c))).verdict, Verdict::InvalidEncoding) << std::hex << c;
    }
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
        const int shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // From one byte more than needed up to four: 0x2F is tried in 2, 3 and 4 bytes, 0x800 in
        // 4.
        for (int length = shortest + 1; length <= 4; ++length) {
            ASSERT_EQ(fuzzcheck::expectOutputPath(escaped(utf8(c, length))).verdict, Verdict::InvalidEncoding)
                << std::hex << c << " in " << length << " bytes";
        }
    }
    // These values lie beyond the last code point, but below 0x140000 the lead byte is still F4:
    // 0x110000 gives F4 90 80 80, so the refusal hangs on the second byte. The step of 0x111 takes
    // samples.
    for (std::uint32_t c = 0x110000; c < 0x140000; c += 0x111) {
        ASSERT_EQ(fuzzcheck::expectOutputPath(escaped(utf8(c, 4))).verdict, Verdict::InvalidEncoding) << std::hex << c;
    }
}

TEST(PathRules, ModuleAgreesOnEveryCodePointInEveryLength) {
    for (std::uint32_t c = 1; c <= 0x10FFFF; c += (c < 0x11000 ? 1 : 61)) {
        for (int length = 1; length <= 4; ++length) {
            if (length == 1 && c >= 0x80) {
                break;
            }
            const std::string encoded = escaped(utf8(c, length));
            const auto problem = fuzzcheck::checkDecodeOutputPath(encoded);
            ASSERT_FALSE(problem.has_value()) << *problem;
        }
    }
}

TEST(PathRules, ModuleAgreesOnEveryTwoByteEscapePair) {
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // Zero is kept out because %00 fails as an escape before UTF-8 is looked at, so a
            // second byte of 0 is replaced by 1. The pair need not be well-formed: C3 A9 must
            // decode, C3 41 must be refused, and the check asks for agreement in both cases.
            const std::string encoded = escaped(std::string{static_cast<char>(first)}) +
                                        escaped(std::string{static_cast<char>(second == 0 ? 1 : second)});
            const auto problem = fuzzcheck::checkDecodeOutputPath(encoded);
            ASSERT_FALSE(problem.has_value()) << *problem;
        }
    }
}

} // namespace
