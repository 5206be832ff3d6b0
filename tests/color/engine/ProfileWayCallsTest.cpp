// The profile way against the recording colour engine substitute: the values
// the module passes to each engine operation, the order in which it acquires
// and gives back profiles, transform and arrays, its chunks, and its pixels
// against the Little CMS reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimulatedHost.h"
#include "tests/color/engine/ArrayAllocationFault.h"
#include "tests/color/engine/EngineFixture.h"
#include "tests/color/reference/LittleCmsCmykReference.h"
#include "tests/color/support/CaseName.h"
#include "tests/color/support/ColorSuiteCalls.h"
#include "tests/color/support/FullRangeCmyk.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace colortest {
namespace {

constexpr std::size_t kWorkingArrayBytes = 8192 * 16; // 8192 colours of 16 bytes

std::vector<std::uint8_t> realProfile() {
    return cmykpattern::readFileOrThrow(cmykpattern::realCmykProfilePath());
}

using ProfileWayCalls = EngineTest;

TEST_F(ProfileWayCalls, EachOperationGetsItsValuesAndEverythingIsGivenBackInReverse) {
    // The sRGB profile under a name of known length, with a space in it.
    TempDirectory profiles;
    const std::filesystem::path srgbCopy = profiles.path() / "system sRGB.icc";
    std::filesystem::copy_file(srgbProfileFile, srgbCopy);
    engine().srgbProfilePath = srgbCopy.string();
    const std::string srgbPath = srgbCopy.string();
    const std::u16string srgbName(srgbPath.begin(), srgbPath.end()); // ASCII

    const std::vector<std::uint8_t> profile = realProfile();
    const VRect pixel{5, 6, 6, 7};
    CaptureFixture capture{cmykpattern::fullRangeDocument(pixel, profile),
                           simhost::Request{}.region(pixel).dirty(0).selection(0)};
    arrayallocation::watch(kWorkingArrayBytes);

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(capture.host().contractsKept());
    EXPECT_EQ(colorSuiteCalls(capture.host().log(), simhost::Operation::AcquireSuite), 0u);
    ASSERT_EQ(engineOperations(),
              (std::vector<Operation>{Operation::openColorProfile, Operation::getStandardColorSpaceProfile,
                                      Operation::openColorProfile, Operation::createMultiProfileTransform,
                                      Operation::translateColors, Operation::deleteColorTransform,
                                      Operation::closeColorProfile, Operation::closeColorProfile}))
        << describeEngineCalls();
    const auto& calls = engineCalls();
    for (const CallRecord& call : calls) {
        EXPECT_TRUE(call.succeeded) << describeEngineCalls();
    }

    const CallRecord& document = calls[0];
    EXPECT_EQ(document.profileType, 2u); // PROFILE_MEMBUFFER
    EXPECT_EQ(document.profileSize, profile.size());
    EXPECT_EQ(document.desiredAccess, 1u); // PROFILE_READ
    EXPECT_EQ(document.shareMode, 1u);     // FILE_SHARE_READ
    EXPECT_EQ(document.creationMode, 3u);  // OPEN_EXISTING

    const CallRecord& locate = calls[1];
    EXPECT_EQ(locate.profileId, 0x73524742u); // LCS_sRGB
    EXPECT_EQ(locate.nameBufferBytes, 520u);  // MAX_PATH UTF-16 units

    const CallRecord& srgb = calls[2];
    EXPECT_EQ(srgb.profileType, 1u); // PROFILE_FILENAME
    EXPECT_EQ(srgb.fileName, srgbName);
    EXPECT_EQ(srgb.profileSize, (srgbName.size() + 1) * 2); // the name's bytes with its terminator
    EXPECT_EQ(srgb.desiredAccess, 1u);
    EXPECT_EQ(srgb.shareMode, 1u);
    EXPECT_EQ(srgb.creationMode, 3u);

    const CallRecord& create = calls[3];
    EXPECT_EQ(create.profiles, (std::vector<std::uintptr_t>{document.handle, srgb.handle}));
    EXPECT_EQ(create.intents, (std::vector<icm::Dword>{1})); // INTENT_RELATIVE_COLORIMETRIC
    EXPECT_EQ(create.flags, 3u);                             // BEST_MODE
    EXPECT_EQ(create.colorModule, 0u);                       // INDEX_DONT_CARE

    const CallRecord& translate = calls[4];
    EXPECT_EQ(translate.handle, create.handle);
    EXPECT_EQ(translate.count, 1u);
    EXPECT_EQ(translate.inputType, 7u);  // COLOR_CMYK
    EXPECT_EQ(translate.outputType, 2u); // COLOR_RGB

    // Given back in reverse: transform, sRGB profile, document profile.
    EXPECT_EQ(calls[5].handle, create.handle);
    EXPECT_EQ(calls[6].handle, srgb.handle);
    EXPECT_EQ(calls[7].handle, document.handle);

    // The input array, then the output array, made after the transform; the
    // output array, then the input array, given back after the translation
    // and before the transform.
    const std::vector<arrayallocation::Event> arrays = arrayallocation::events();
    ASSERT_EQ(arrays.size(), 4u);
    const void* input = arrays[0].address;
    const void* output = arrays[1].address;
    EXPECT_TRUE(arrays[0].made && arrays[1].made && !arrays[2].made && !arrays[3].made);
    EXPECT_EQ(arrays[2].address, output);
    EXPECT_EQ(arrays[3].address, input);
    EXPECT_EQ(arrays[0].engineCalls, 4u);
    EXPECT_EQ(arrays[1].engineCalls, 4u);
    EXPECT_EQ(arrays[2].engineCalls, 5u);
    EXPECT_EQ(arrays[3].engineCalls, 5u);
}

// The engine sees at most 8192 colours a call, in buffer order, and the
// pixels equal the reference's through every chunk boundary; lane 3 is 255,
// or the merged transparency where the document has one.
struct ChunkCase {
    const char* name;
    VRect bounds;
    bool transparency;
    std::vector<icm::Dword> counts;
};
void PrintTo(const ChunkCase& test, std::ostream* os) {
    *os << test.name;
}

class ProfileWayChunks : public EngineTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ProfileWayChunks, ChunksOfAtMost8192ColoursGiveTheReferencePixels) {
    const ChunkCase& param = GetParam();
    const std::vector<std::uint8_t> profile = realProfile();
    simhost::HostDocument document = cmykpattern::fullRangeDocument(param.bounds, profile);
    if (param.transparency) {
        document.transparency = simhost::HostDocument::patternChannel(0, param.bounds, simhost::transparencyPatternId);
    }
    CaptureFixture capture{document, simhost::Request{}.region(param.bounds).dirty(0).selection(0)};

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(capture.host().contractsKept());
    std::vector<icm::Dword> counts;
    for (const CallRecord& call : engineCalls()) {
        if (call.operation == Operation::translateColors) {
            counts.push_back(call.count);
        }
    }
    EXPECT_EQ(counts, param.counts);

    const auto area = static_cast<std::size_t>(capture.host().document().area());
    std::vector<std::uint8_t> expected =
        cmykreference::convertHostCmyk(profile, cmykreference::readProfile(srgbProfileFile),
                                       cmykpattern::interleave(cmykpattern::fullRangePlanes(area)));
    if (param.transparency) {
        for (std::size_t i = 0; i < area; ++i) {
            expected[4 * i + 3] = capture.host().document().transparency->samples[i];
        }
    }
    const std::vector<std::uint8_t> written = readFileBytes(capture.file("source.rgba"));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i], expected[i]) << "byte " << i << " (pixel " << i / 4 << ", lane " << i % 4 << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ProfileWayChunks,
    ::testing::Values(ChunkCase{"OnePixel", {0, 0, 1, 1}, false, {1}},
                      ChunkCase{"OneFullChunk", {0, 0, 64, 128}, false, {8192}},
                      ChunkCase{"OneMore", {0, 0, 3, 2731}, false, {8192, 1}},
                      ChunkCase{"FullInkRangeWithTransparency", cmykpattern::fullRangeBounds, true, {8192, 635}}),
    CaseName{});

} // namespace
} // namespace colortest
