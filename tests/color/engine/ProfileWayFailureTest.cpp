// Failures of the profile way, one at each step: the message the host gets,
// exactly which profiles, transform and arrays were given back and in which
// order, and that the host's colour-space suite is never tried instead.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimulatedHost.h"
#include "tests/color/engine/ArrayAllocationFault.h"
#include "tests/color/engine/EngineFixture.h"
#include "tests/color/support/CaseName.h"
#include "tests/color/support/ColorSuiteCalls.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/CaptureFixture.h"

namespace colortest {
namespace {

constexpr std::size_t kWorkingArrayBytes = 8192 * 16;

// Engine calls of the profile way, by letter, for a readable table.
//   O open profile, L locate the sRGB profile, C create transform,
//   T translate, D delete transform, X close profile.
std::string letters(const std::vector<Operation>& operations) {
    std::string text;
    for (const Operation operation : operations) {
        switch (operation) {
        case Operation::openColorProfile: text += 'O'; break;
        case Operation::getStandardColorSpaceProfile: text += 'L'; break;
        case Operation::createMultiProfileTransform: text += 'C'; break;
        case Operation::translateColors: text += 'T'; break;
        case Operation::deleteColorTransform: text += 'D'; break;
        case Operation::closeColorProfile: text += 'X'; break;
        }
    }
    return text;
}

enum class WorkingArray { none, input, output };

// The embedded profile: the real CMYK one, or an RGB one with an engine that,
// like Wine's, builds a transform from it.
enum class DocumentProfile { cmyk, rgbWithWineLikeEngine };

struct FailureCase {
    const char* name;
    DocumentProfile profile;
    std::optional<icm::substitute::EngineFault> engineFault;
    WorkingArray refusedArray;
    VRect region; // 1 pixel, or 8193 for a failure in the second chunk
    std::string message;
    std::string calls; // every engine call, the failing one included
    // Indices of the successful open/create calls whose handles are given
    // back, in the order they must be.
    std::vector<std::size_t> givenBack;
};
void PrintTo(const FailureCase& test, std::ostream* os) {
    *os << test.name;
}

class ProfileWayFailure : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProfileWayFailure, ReportsItsMessageAndGivesBackExactlyWhatItHeld) {
    const FailureCase& param = GetParam();
    const bool rgb = param.profile == DocumentProfile::rgbWithWineLikeEngine;
    CaptureFixture capture{
        cmykpattern::fullRangeDocument(
            param.region, cmykpattern::readFileOrThrow(rgb ? srgbProfileFile : cmykpattern::realCmykProfilePath())),
        simhost::Request{}.region(param.region).dirty(0).selection(0)};
    simhost::SimulatedHost& host = capture.host();
    engine().transformFromRgb = rgb;
    engine().fault = param.engineFault;
    if (param.refusedArray != WorkingArray::none) {
        arrayallocation::watch(kWorkingArrayBytes, param.refusedArray == WorkingArray::input ? 1 : 2);
    }

    const simhost::RunReport report = capture.run();
    arrayallocation::stopWatching();

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, param.message);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_EQ(letters(engineOperations()), param.calls) << describeEngineCalls();

    // Each release names a handle that was handed out, in the table's order.
    std::vector<std::uintptr_t> released;
    for (const CallRecord& call : engineCalls()) {
        if (call.operation == Operation::deleteColorTransform || call.operation == Operation::closeColorProfile) {
            released.push_back(call.handle);
        }
    }
    std::vector<std::uintptr_t> expected;
    for (const std::size_t index : param.givenBack) {
        ASSERT_LT(index, engineCalls().size()) << describeEngineCalls();
        ASSERT_TRUE(engineCalls()[index].succeeded) << describeEngineCalls();
        expected.push_back(engineCalls()[index].handle);
    }
    EXPECT_EQ(released, expected) << describeEngineCalls();

    // A refused output array: the input array was given back, before the transform.
    const std::vector<arrayallocation::Event> arrays = arrayallocation::events();
    if (param.refusedArray == WorkingArray::output) {
        ASSERT_EQ(arrays.size(), 2u);
        EXPECT_TRUE(arrays[0].made);
        EXPECT_FALSE(arrays[1].made);
        EXPECT_EQ(arrays[1].address, arrays[0].address);
        EXPECT_EQ(arrays[1].engineCalls, 4u); // before DeleteColorTransform
    } else if (param.refusedArray == WorkingArray::input) {
        EXPECT_TRUE(arrays.empty());
    }

    // The host's way is not tried, and nothing is written.
    EXPECT_EQ(colorSuiteCalls(host.log(), simhost::Operation::AcquireSuite), 0u);
    EXPECT_EQ(host.log().count(simhost::Operation::Convert8), 0u);
    EXPECT_FALSE(std::filesystem::exists(capture.file("source.rgba")));
    EXPECT_FALSE(std::filesystem::exists(capture.file("native-result.json")));
}

using icm::substitute::EngineFault;
constexpr DocumentProfile cmyk = DocumentProfile::cmyk;
constexpr VRect onePixel{3, 4, 4, 5};
constexpr VRect twoChunks{0, 0, 3, 2731}; // 8193 pixels

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachStep, ProfileWayFailure,
    ::testing::Values(
        FailureCase{"DocumentProfile", cmyk, EngineFault{Operation::openColorProfile, 1}, WorkingArray::none, onePixel,
                    "Cannot open document CMYK profile", "O", {}},
        FailureCase{"LocateSrgb", cmyk, EngineFault{Operation::getStandardColorSpaceProfile, 1}, WorkingArray::none,
                    onePixel, "Cannot locate sRGB profile", "OLX", {0}},
        FailureCase{"OpenSrgb", cmyk, EngineFault{Operation::openColorProfile, 2}, WorkingArray::none, onePixel,
                    "Cannot open sRGB profile", "OLOX", {0}},
        FailureCase{"Transform", cmyk, EngineFault{Operation::createMultiProfileTransform, 1}, WorkingArray::none,
                    onePixel, "Cannot create CMYK to sRGB transform", "OLOCXX", {2, 0}},
        FailureCase{"InputArray", cmyk, std::nullopt, WorkingArray::input, onePixel, std::bad_alloc().what(),
                    "OLOCDXX", {3, 2, 0}},
        FailureCase{"OutputArray", cmyk, std::nullopt, WorkingArray::output, onePixel, std::bad_alloc().what(),
                    "OLOCDXX", {3, 2, 0}},
        FailureCase{"Translate", cmyk, EngineFault{Operation::translateColors, 1}, WorkingArray::none, onePixel,
                    "CMYK to sRGB conversion failed", "OLOCTDXX", {3, 2, 0}},
        FailureCase{"TranslateSecondChunk", cmyk, EngineFault{Operation::translateColors, 2}, WorkingArray::none,
                    twoChunks, "CMYK to sRGB conversion failed", "OLOCTTDXX", {3, 2, 0}},
        // The engine's transform from an RGB profile is no CMYK transform: given back at once.
        FailureCase{"RgbDocumentProfile", DocumentProfile::rgbWithWineLikeEngine, std::nullopt, WorkingArray::none,
                    onePixel, "Cannot create CMYK to sRGB transform", "OLOCDXX", {3, 2, 0}}),
    CaseName{});
// clang-format on

} // namespace
} // namespace colortest
