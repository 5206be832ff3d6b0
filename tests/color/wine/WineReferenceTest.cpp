// The real module under Wine, with Wine's colour engine and the real CMYK
// profile, against the Little CMS reference: the Windows build's
// cmyk_capture_program captures the full-range document into a directory
// here, and every byte of its source.rgba must equal the reference computed
// with the same CMYK profile and the Wine prefix's sRGB profile.
//
// The Windows build is looked for in QBV_WINDOWS_BUILD_DIR (a CMake cache
// variable, build/windows by default) and the prefix in $QBV_WINEPREFIX
// (build/wine-prefix by default), as scripts/wine-run does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/color/reference/LittleCmsCmykReference.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/TempDirectory.h"

namespace colortest {
namespace {

namespace fs = std::filesystem;

using cmykreference::prefixSrgbProfile;

// Built by appending: GCC 12 at -O3 reports a -Wrestrict overlap inside
// char_traits for "literal" + std::string&&, a false positive of that
// compiler (the string is copied into fresh storage).
std::string shellWord(const fs::path& path) {
    std::string word = "'"; // our paths hold no single quote
    word += path.string();
    word += '\'';
    return word;
}

std::string fileText(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every value of every ink appears: the comparison below covers each ink's whole range.
TEST(FullRangePattern, EveryInkTakesEveryValue) {
    const auto planes = cmykpattern::fullRangePlanes(97 * 91);
    for (std::size_t c = 0; c < planes.size(); ++c) {
        EXPECT_EQ(std::set<std::uint8_t>(planes[c].begin(), planes[c].end()).size(), 256u) << "ink " << c;
    }
    std::set<std::vector<std::uint8_t>> combinations;
    const auto pixels = cmykpattern::interleave(planes);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        combinations.insert(std::vector<std::uint8_t>(pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                                      pixels.begin() + static_cast<std::ptrdiff_t>(i + 4)));
    }
    EXPECT_EQ(combinations.size(), pixels.size() / 4) << "some CMYK combinations repeat";
}

TEST(WineReference, RealModuleAndEngineEqualLittleCmsByteForByte) {
    const fs::path program = fs::path(QBV_WINDOWS_BUILD_DIR) / "cmyk_capture_program.exe";
    const fs::path module = fs::path(QBV_WINDOWS_BUILD_DIR) / "QuillbrookvantixNative.8be";
    ASSERT_TRUE(fs::exists(program) && fs::exists(module))
        << program << " or " << module << " is missing: build the Windows preset first, with\n"
        << "  cmake --preset windows && cmake --build --preset windows\n"
        << "(or point the CMake cache variable QBV_WINDOWS_BUILD_DIR at another Windows build)";
    ASSERT_TRUE(fs::exists(prefixSrgbProfile()))
        << prefixSrgbProfile() << " is missing: make the Wine prefix with scripts/wine-server start";

    TempDirectory output;
    TempDirectory logs;
    // Output to files, never to this test's pipes: a Wine server started by
    // this run would hold them open.
    const std::string command = shellWord(fs::path(QBV_SOURCE_DIR) / "scripts/wine-run") + " " + shellWord(program) +
                                " " + shellWord(fs::path("Z:" + utf8Path(output.path()))) + " </dev/null >" +
                                shellWord(logs.path() / "stdout") + " 2>" + shellWord(logs.path() / "stderr");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\nstatus " << status << "\nstdout:\n"
                                                               << fileText(logs.path() / "stdout") << "\nstderr:\n"
                                                               << fileText(logs.path() / "stderr");
    EXPECT_EQ(fileText(output.path() / "native-result.json"), R"({"ok":true,"width":97,"height":91,"protocol":1})");

    const std::vector<std::uint8_t> cmykProfile = cmykreference::readProfile(QBV_CMYK_PROFILE);
    const std::vector<std::uint8_t> srgbProfile = cmykreference::readProfile(prefixSrgbProfile());
    const std::vector<std::uint8_t> expected = cmykreference::convertHostCmyk(
        cmykProfile, srgbProfile, cmykpattern::interleave(cmykpattern::fullRangePlanes(97 * 91)));
    const std::vector<std::uint8_t> written = readFileBytes(output.path() / "source.rgba");
    ASSERT_EQ(written.size(), expected.size());

    int largest = 0;
    std::size_t differing = 0;
    std::size_t first = written.size();
    for (std::size_t i = 0; i < written.size(); ++i) {
        const int difference = std::abs(int{written[i]} - int{expected[i]});
        largest = std::max(largest, difference);
        if (difference != 0) {
            ++differing;
            first = std::min(first, i);
        }
    }
    std::cout << "CMYK profile " << QBV_CMYK_PROFILE << " (" << cmykProfile.size() << " bytes), sRGB profile "
              << prefixSrgbProfile().filename() << " (" << srgbProfile.size() << " bytes): " << written.size() / 4
              << " pixels, " << written.size() << " bytes of source.rgba compared, largest 8-bit difference " << largest
              << ", " << differing << " bytes differ\n";
    RecordProperty("largest_difference", largest);
    RecordProperty("compared_bytes", static_cast<int>(written.size()));
    EXPECT_EQ(largest, 0) << "first difference at byte " << first << " (pixel " << first / 4 << ", lane " << first % 4
                          << ")";
}

} // namespace
} // namespace colortest
