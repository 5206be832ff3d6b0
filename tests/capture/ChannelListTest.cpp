// Which nodes of the merged composite list are read: by channel type, not by
// position; the last node of a type wins; types of the other mode and types
// of no colour are passed over.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/ChannelPort.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/capture/ReadLog.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::Channel;
using simhost::HostDocument;

constexpr VRect kBounds{3, 7, 12, 19};
constexpr VRect kRegion{4, 9, 11, 16};

// A patterned node of `type`; `id` tells nodes of one type apart.
Channel node(std::int16_t type, int id) {
    return HostDocument::patternChannel(type, kBounds, id);
}
Channel node(std::int16_t type) {
    return node(type, type);
}

struct ListCase {
    const char* name;
    std::int32_t mode;
    std::function<std::vector<Channel>()> list;
    const char* reads; // the nodes read, in order
};

// Failure messages name the case.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class CompositeList : public ::testing::TestWithParam<ListCase> {};

TEST_P(CompositeList, ReadsTheLastNodeOfEachTypeOfTheMode) {
    const ListCase& c = GetParam();
    HostDocument document;
    document.imageMode = c.mode;
    document.bounds = kBounds;
    document.composite = c.list();
    CaptureFixture capture{document, simhost::Request{}.region(kRegion).selection(0)};

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(capture.host().contractsKept());
    EXPECT_EQ(channelsRead(capture.host().log()), c.reads);
    // The lanes hold the nodes read: the oracle takes the last node of each type.
    EXPECT_EQ(readFileBytes(capture.file("source.rgba")),
              simhost::expectedSourcePixels(capture.host().document(), kRegion));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lists, CompositeList,
    ::testing::Values(
        ListCase{"LaterGreenReplacesTheEarlier", 3,
                 [] { return std::vector{node(ctRed), node(ctGreen), node(ctBlue), node(ctGreen, 12)}; },
                 "composite[0] composite[3] composite[2]"},
        ListCase{"BlueGreenRedAreReadInLaneOrder", 3,
                 [] { return std::vector{node(ctBlue), node(ctGreen), node(ctRed)}; },
                 "composite[2] composite[1] composite[0]"},
        ListCase{"RgbPassesOverCmykAndForeignTypes", 3,
                 [] {
                     return std::vector{node(ctCyan), node(ctRed), node(ctMagenta), node(0, 20), node(ctGreen),
                                        node(ctYellow), node(ctBlue), node(ctBlack), node(8, 21), node(-1, 22)};
                 },
                 "composite[1] composite[4] composite[6]"},
        ListCase{"CmykPassesOverRgbTypes", 4,
                 [] {
                     return std::vector{node(ctRed), node(ctCyan), node(ctGreen), node(ctMagenta), node(ctBlue),
                                        node(ctYellow), node(ctBlack), node(ctRed, 23)};
                 },
                 "composite[1] composite[3] composite[5] composite[6]"},
        ListCase{"CmykLaterBlackReplacesTheEarlier", 4,
                 [] {
                     return std::vector{node(ctBlack), node(ctCyan), node(ctMagenta), node(ctYellow),
                                        node(ctBlack, 17)};
                 },
                 "composite[1] composite[2] composite[3] composite[4]"}),
    [](const auto& instance) { return std::string(instance.param.name); });
// clang-format on

} // namespace
