// The native engine's sRGB profile: Wine's own, as the build took it out of
// the Wine installation, so that native conversions equal the module's under
// Wine; Debian's only when Wine's is absent, and it says which it gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/native/ColorEngineTestSeam.h"
#include "tests/color/reference/LittleCmsCmykReference.h"

namespace {

using icm::substitute::SrgbOrigin;

std::u16string standardName() {
    Utf16Unit name[icm::maxPathUnits] = {};
    icm::Dword size = sizeof name;
    EXPECT_TRUE(icm::getStandardColorSpaceProfile(icm::standardSrgb, name, &size));
    return std::u16string(name);
}

std::u16string widened(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class StandardSrgbProfile : public testing::Test {
protected:
    void SetUp() override { icm::substitute::controller().reset(); }
    void TearDown() override { icm::substitute::controller().reset(); }
};

TEST_F(StandardSrgbProfile, IsWinesOwnWhereTheBuildFoundIt) {
    const auto profile = icm::substitute::standardSrgbProfile();
    if (!std::ifstream(QBV_WINE_SRGB_PROFILE).good()) {
        GTEST_SKIP() << "Wine's sRGB profile was not found at build time";
    }
    EXPECT_EQ(profile.origin, SrgbOrigin::wine);
    EXPECT_EQ(profile.path, QBV_WINE_SRGB_PROFILE);
    EXPECT_EQ(standardName(), widened(QBV_WINE_SRGB_PROFILE));
    // An RGB display profile, as the module under Wine opens it.
    const std::vector<std::uint8_t> read = cmykreference::readProfile(profile.path);
    const std::string bytes(read.begin(), read.end());
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(36, 4), "acsp");
    EXPECT_EQ(bytes.substr(16, 4), "RGB ");
}

TEST_F(StandardSrgbProfile, FallsBackToDebiansAndSaysSoWhenWinesIsAbsent) {
    icm::substitute::controller().wineSrgbProfilePath = "/nonexistent/wine-srgb.icm";
    const auto profile = icm::substitute::standardSrgbProfile();
    EXPECT_EQ(profile.origin, SrgbOrigin::debian);
    EXPECT_EQ(profile.path, "/usr/share/color/icc/sRGB.icc");
    EXPECT_EQ(standardName(), u"/usr/share/color/icc/sRGB.icc");
}

} // namespace
