// The largest capture, 4,096 x 4,096 pixels of an RGB document with
// transparency and selection, checked in full: every byte of both pixel
// files against what the document holds. The document and the expected bytes
// are made here with plain loops, and this file is built optimised also in
// the sanitizer build, so the check takes seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simhost/SimulatedHost.h"
#include "tests/output/RecordReadsBack.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/HeapUsage.h"
#include "tests/support/TempDirectory.h"

namespace {

constexpr std::int32_t kSide = 4096;
constexpr std::uint64_t kPixels = std::uint64_t{kSide} * kSide;

// The document is two pixels larger each way and away from the origin; the
// region leaves one of its rows and columns out on each side.
constexpr VRect kBounds{2, 1, 2 + kSide + 2, 1 + kSide + 2};
constexpr VRect kRegion{3, 2, 3 + kSide, 2 + kSide};
constexpr std::int32_t kDocumentWidth = kSide + 2;

// Channel `channel` of the document at document pixel (x, y): a mixing hash,
// so that a byte one pixel, row or lane away from its place almost always
// differs from the one expected there.
std::uint8_t sampleAt(std::uint32_t channel, std::int32_t x, std::int32_t y) {
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 0x27D4EB2Du) ^ (static_cast<std::uint32_t>(y) * 0x165667B1u) ^
                      (channel * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return static_cast<std::uint8_t>(h);
}

std::vector<std::uint8_t> plane(std::uint32_t channel) {
    std::vector<std::uint8_t> samples(std::size_t{kDocumentWidth} * kDocumentWidth);
    std::uint8_t* at = samples.data();
    for (std::int32_t y = kBounds.top; y < kBounds.bottom; ++y) {
        for (std::int32_t x = kBounds.left; x < kBounds.right; ++x) {
            *at++ = sampleAt(channel, x, y);
        }
    }
    return samples;
}

// Channels 0 to 2 red, green, blue; 3 transparency; 4 selection.
std::vector<std::uint8_t> expectedSource() {
    std::vector<std::uint8_t> pixels(kPixels * 4);
    std::uint8_t* at = pixels.data();
    for (std::int32_t y = kRegion.top; y < kRegion.bottom; ++y) {
        for (std::int32_t x = kRegion.left; x < kRegion.right; ++x) {
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                *at++ = sampleAt(lane, x, y);
            }
        }
    }
    return pixels;
}

std::vector<std::uint8_t> expectedMask() {
    std::vector<std::uint8_t> mask(kPixels);
    std::uint8_t* at = mask.data();
    for (std::int32_t y = kRegion.top; y < kRegion.bottom; ++y) {
        for (std::int32_t x = kRegion.left; x < kRegion.right; ++x) {
            *at++ = sampleAt(4, x, y);
        }
    }
    return mask;
}

// Equal, or where the first difference lies.
::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                                     std::size_t bytesPerPixel) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
    }
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto offset = static_cast<std::size_t>(a - actual.begin());
    const std::size_t pixel = offset / bytesPerPixel;
    return ::testing::AssertionFailure() << "first difference at byte " << offset << " (column " << pixel % kSide
                                         << ", row " << pixel / kSide << ", lane " << offset % bytesPerPixel
                                         << "): " << int(*a) << ", expected " << int(*e);
}

TEST(LargeCapture, FourThousandNinetySixSquaredArrivesInFull) {
    CaptureFixture capture{
        simhost::HostDocument::fromPlanes(3, kBounds, {plane(0), plane(1), plane(2)}, plane(3), plane(4)),
        simhost::Request{}.region(kRegion).selection(1)};
    simhost::SimulatedHost& host = capture.host();

    simhost::RunReport report;
    const std::int64_t heapGrowth = heapGrowthOver([&] { report = capture.run(); });

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    EXPECT_EQ(host.log().count(simhost::Operation::ReadPixels), 5u) << "one read per channel";
    EXPECT_LT(heapGrowth, std::int64_t(kPixels)) << "the capture's buffers were not given back";

    const std::vector<std::uint8_t> pixels = readFileBytes(capture.file("source.rgba"));
    ASSERT_EQ(pixels.size(), 67'108'864u);
    EXPECT_TRUE(sameBytes(pixels, expectedSource(), 4));

    const std::vector<std::uint8_t> mask = readFileBytes(capture.file("selection.mask"));
    ASSERT_EQ(mask.size(), 16'777'216u);
    EXPECT_TRUE(sameBytes(mask, expectedMask(), 1));

    const std::vector<std::uint8_t> recordBytes = readFileBytes(capture.file("native-result.json"));
    const std::string record(recordBytes.begin(), recordBytes.end());
    EXPECT_EQ(record, R"({"ok":true,"width":4096,"height":4096,"protocol":1})");
    EXPECT_EQ(record.size(), 51u);
    EXPECT_TRUE(readsBackAsRecord(record, kSide, kSide));
}

} // namespace
