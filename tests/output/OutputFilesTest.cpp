// What a successful capture leaves in its output directory: the two pixel
// files byte for byte, and the result record as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/ChannelPort.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/output/RecordReadsBack.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/DirectoryTree.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::HostDocument;

// 60 x 50 pixels whose top-left corner is at document pixel (70, 40).
constexpr VRect kBounds{40, 70, 90, 130};

// Turns file bytes into a string, so that a record can be compared with a text literal and a
// mismatch is printed as text.
std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// VRect lists top, left, bottom, right, so the width is the fourth value less the second: {50, 80,
// 53, 92} gives 92 - 80 = 12 here and 53 - 50 = 3 in heightOf.
std::int32_t widthOf(const VRect& r) {
    return r.right - r.left;
}
std::int32_t heightOf(const VRect& r) {
    return r.bottom - r.top;
}

// The region is smaller than the document on both axes and starts at a different offset on each,
// so swapped coordinates, a wrong row length or a missing offset all change the bytes.
TEST(OutputFiles, PatternedRegionAwayFromTheOriginArrivesByteForByte) {
    const VRect region{47, 75, 81, 118}; // 43 x 34, touching no edge of the document
    CaptureFixture capture{HostDocument::rgb(kBounds, {.transparency = true, .selection = true}),
                           simhost::Request{}.region(region).selection(1)};
    simhost::SimulatedHost& host = capture.host();

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    const TreeSnapshot files = snapshotDirectory(capture.directory().path());
    // Exactly three entries, so a stray extra file in the directory fails the test as well as a
    // missing one.
    ASSERT_EQ(files.size(), 3u) << describe(files);
    const std::vector<std::uint8_t> pixels = files.at("source.rgba").bytes();
    const std::vector<std::uint8_t> mask = files.at("selection.mask").bytes();
    // The sizes are asserted before the corners are indexed: the last corner is pixel 33 * 43 + 42
    // = 1461, whose four bytes end at 5847, the last index of 5,848 bytes.
    ASSERT_EQ(pixels.size(), 43u * 34u * 4u);
    ASSERT_EQ(mask.size(), 43u * 34u);
    // Compared inside EXPECT_TRUE, so a mismatch reports the expression and not the contents of
    // the buffers.
    EXPECT_TRUE(pixels == simhost::expectedSourcePixels(host.document(), region));
    EXPECT_TRUE(mask == simhost::expectedSelectionMask(host.document(), region, true));

    // The corners spelled out: row y, column x of the region at 4 * (y * 43 + x),
    // sampled at document pixel (75 + x, 47 + y), bytes R, G, B, A.
    const std::pair<std::int32_t, std::int32_t> corners[] = {{0, 0}, {42, 0}, {0, 33}, {42, 33}};
    // The four corners fall at pixels 0, 42, 1419 and 1461. They are checked against patternSample
    // directly, which pins the channel order and the row length without going through
    // expectedSourcePixels.
    for (const auto& [x, y] : corners) {
        const auto at = static_cast<std::size_t>(y * 43 + x);
        const std::uint8_t expected[] = {simhost::patternSample(ctRed, 75 + x, 47 + y),
                                         simhost::patternSample(ctGreen, 75 + x, 47 + y),
                                         simhost::patternSample(ctBlue, 75 + x, 47 + y),
                                         simhost::patternSample(simhost::transparencyPatternId, 75 + x, 47 + y)};
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), pixels.begin() + 4 * at))
            << "pixel " << x << "," << y;
        // The mask has one byte per pixel, so the same index applies without the factor 4.
        EXPECT_EQ(mask[at], simhost::patternSample(simhost::selectionPatternId, 75 + x, 47 + y))
            << "mask " << x << "," << y;
    }
    // The sizes are those of the region, 43 by 34, not the document's 60 by 50, and the whole
    // content is compared, so a trailing newline would fail.
    EXPECT_EQ(files.at("native-result.json").content, R"({"ok":true,"width":43,"height":34,"protocol":1})");
}

// The region is in VRect order, vertical edges first, while the record's text gives the width
// before the height.
struct RecordCase {
    const char* name;
    VRect region;
    const char* record;
};

// Failure messages name the case.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultRecord : public ::testing::TestWithParam<RecordCase> {};

// This document has no transparency and the request does not mention the selection, yet both pixel
// files must have their full size: four bytes and one byte per pixel.
TEST_P(ResultRecord, IsTheExactTextAndReadsBackAsJson) {
    const RecordCase& c = GetParam();
    CaptureFixture capture{HostDocument::rgb(kBounds, {.selection = true}), simhost::Request{}.region(c.region)};

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    // Both factors are widened before the multiplication, so the product is formed in 64 bits.
    const std::uint64_t pixels = std::uint64_t(widthOf(c.region)) * std::uint64_t(heightOf(c.region));
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")).size(), 4 * pixels);
    EXPECT_EQ(readFileBytes(capture.file("selection.mask")).size(), pixels);
    const std::string record = text(readFileBytes(capture.file("native-result.json")));
    EXPECT_EQ(record, c.record);
    // The sizes expected here come from the region and not from the table's text, so a table entry
    // whose text disagrees with its region cannot pass both this check and the one before it.
    EXPECT_TRUE(readsBackAsRecord(record, widthOf(c.region), heightOf(c.region)));
}

// The cases also touch the document's edges: the single pixel is its bottom-right corner, the row
// is its whole first row and the column its whole first column. The last case lies inside, with
// unequal sides so that swapped sizes show.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResultRecord,
    ::testing::Values(
        // 4, 1 and 45 bytes: the smallest capture.
        RecordCase{"OnePixel", {89, 129, 90, 130}, R"({"ok":true,"width":1,"height":1,"protocol":1})"},
        RecordCase{"OneRowOfSixty", {40, 70, 41, 130}, R"({"ok":true,"width":60,"height":1,"protocol":1})"},
        RecordCase{"OneColumnOfFifty", {40, 70, 90, 71}, R"({"ok":true,"width":1,"height":50,"protocol":1})"},
        RecordCase{"TwelveByThree", {50, 80, 53, 92}, R"({"ok":true,"width":12,"height":3,"protocol":1})"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Without the selection the mask is still written, every byte 255, although
// the document has a selection whose samples are not 255.
TEST(OutputFiles, CaptureWithoutTheSelectionWritesAMaskOf255) {
    // region() with four numbers takes left, top, right, bottom, unlike VRect. The same area is
    // written {41, 72, 47, 80} in the pixel check at the end: 80 - 72 = 8 wide and 47 - 41 = 6
    // high.
    CaptureFixture capture{HostDocument::rgb(kBounds, {.selection = true}),
                           simhost::Request{}.region(72, 41, 80, 47).selection(0)};

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    const std::vector<std::uint8_t> mask = readFileBytes(capture.file("selection.mask"));
    // The parentheses matter: they ask for 48 elements of value 255, where braces would make a
    // vector of the two elements 48 and 255.
    EXPECT_EQ(mask, std::vector<std::uint8_t>(8 * 6, 255));
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")),
              simhost::expectedSourcePixels(capture.host().document(), {41, 72, 47, 80}));
}

// The separator is always added; the doubled slash names the same directory.
TEST(OutputFiles, DirectoryTextEndingInASlashIsUsedAsItStands) {
    // 95 - 90 = 5 wide and 48 - 44 = 4 high, the sizes expected in the record below.
    const VRect region{44, 90, 48, 95};
    CaptureFixture capture{HostDocument::rgb(kBounds, {.selection = true}), simhost::Request{}.region(region)};
    simhost::SimulatedHost& host = capture.host();
    // Set before the run, in place of the directory text without a slash. The slash is added after
    // the encoding and so reaches the module as a plain character.
    host.request().outputDirectory(capture.directory().encodedPath() + "/");

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    const TreeSnapshot files = snapshotDirectory(capture.directory().path());
    ASSERT_EQ(files.size(), 3u) << describe(files);
    EXPECT_EQ(files.at("source.rgba").bytes(), simhost::expectedSourcePixels(host.document(), region));
    EXPECT_EQ(files.at("selection.mask").bytes(), simhost::expectedSelectionMask(host.document(), region, true));
    EXPECT_EQ(files.at("native-result.json").content, R"({"ok":true,"width":5,"height":4,"protocol":1})");
}

// Files of an earlier, larger capture are replaced whole: nothing of their
// longer content is left behind the new bytes.
TEST(OutputFiles, LongerFilesOfAnEarlierCaptureAreCutToTheNewLength) {
    // A single pixel, so the new files are as short as they can be: 4, 1 and 45 bytes.
    const VRect region{60, 100, 61, 101};
    CaptureFixture capture{HostDocument::rgb(kBounds, {.transparency = true, .selection = true}),
                           simhost::Request{}.region(region)};
    simhost::SimulatedHost& host = capture.host();
    // The old pixel files have the size of a capture of the whole document, 12,000 and 3,000
    // bytes, and the old record is six bytes longer than the new one. Opening without truncation
    // would leave 11,996 bytes of 0xAB after the new pixel.
    writeFileBytes(capture.file("source.rgba"), std::string(4 * 60 * 50, '\xAB'));
    writeFileBytes(capture.file("selection.mask"), std::string(60 * 50, '\xCD'));
    writeFileBytes(capture.file("native-result.json"), R"({"ok":true,"width":4096,"height":4096,"protocol":1})");

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    // Whole contents are compared, length included, so leftover bytes fail even when the new bytes
    // at the start are right.
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")), simhost::expectedSourcePixels(host.document(), region));
    EXPECT_EQ(readFileBytes(capture.file("selection.mask")),
              simhost::expectedSelectionMask(host.document(), region, true));
    EXPECT_EQ(text(readFileBytes(capture.file("native-result.json"))),
              R"({"ok":true,"width":1,"height":1,"protocol":1})");
}

} // namespace
