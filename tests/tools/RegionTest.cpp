// The tools' region: sizes that neither wrap nor go below zero, and the
// inside test at the bounds' edges.
#include "tools/common/Region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using toolcommon::Region;

// Compares a region's sizes, its inside test and its making from the host's rectangle with fixed
// values. A region is written left, top, right, bottom, and its right and bottom edges lie just
// outside it. These two ends of the signed 32-bit range give the widest and the most inverted
// regions, where a subtraction done in 32 bits would overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(Region, SizesAreExactAndNeverNegative) {
    const struct {
        const char* name;
        Region region;
        // Unsigned 64-bit, since the whole plane is 4294967295 wide and high, more than a signed
        // 32-bit number holds; its pixel count, that number squared, still lies below 2 to the
        // 64th.
        std::uint64_t width;
        std::uint64_t height;
        std::uint64_t pixels;
    } cases[] = {
        {"3 x 2 from column 1, row 2", {1, 2, 4, 4}, 3, 2, 6},
        {"no columns", {5, 0, 5, 3}, 0, 3, 0},
        {"inverted", {5, 7, 3, 2}, 0, 0, 0},
        {"the whole 32-bit plane", {kMin, kMin, kMax, kMax}, 4294967295u, 4294967295u, 18446744065119617025u},
        {"inverted across the whole range", {kMax, kMax, kMin, kMin}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.region.width(), c.width) << c.name;
        EXPECT_EQ(c.region.height(), c.height) << c.name;
        EXPECT_EQ(c.region.pixelCount(), c.pixels) << c.name;
        // One side of zero is enough: "no columns" keeps its height of 3 and is still empty.
        EXPECT_EQ(c.region.empty(), c.pixels == 0) << c.name;
    }
}

// A right edge of 10 in bounds that end at 10 is inside, and 11 is not.
TEST(Region, InsideReachesTheBoundsEdgesAndNoFurther) {
    const Region bounds{0, 0, 10, 8};
    const struct {
        const char* name;
        Region region;
        Region bounds;
        bool inside;
    } cases[] = {
        {"the bounds themselves", bounds, bounds, true},
        {"touching the right and bottom edges", {5, 4, 10, 8}, bounds, true},
        {"one column past the right", {5, 4, 11, 8}, bounds, false},
        {"one row past the bottom", {5, 4, 10, 9}, bounds, false},
        {"one column before the left", {-1, 0, 4, 4}, bounds, false},
        {"one row above the top", {0, -1, 4, 4}, bounds, false},
        {"the whole 32-bit plane", {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}, true},
        {"past the plane's bounds by one", {kMin, kMin, kMax, kMax}, {kMin, kMin + 1, kMax, kMax}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.region.inside(c.bounds), c.inside) << c.name;
    }
}

// The four numbers differ, so that two swapped sides would show.
TEST(Region, WholeOfTakesTheHostsRectangleSideForSide) {
    // The host's rectangle lists top first; the region lists left first.
    EXPECT_EQ(Region::wholeOf(VRect{2, 1, 9, 7}), (Region{1, 2, 7, 9}));
}

} // namespace
