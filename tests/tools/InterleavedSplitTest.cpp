// Interleaved samples into planes: the split that gives the samples' pages
// back as it goes (a large image, in steps of rows each in bands side by
// side) gives every plane byte for byte, the steps' and the bands' borders
// and the ink's inversion included, each step announced before it is split.
#include <gtest/gtest.h>

#include <vector>

#include "tools/imaging/Interleaved.h"

namespace {

TEST(InterleavedSplit, ReleasingSplitGivesEveryPlaneExactly) {
    // 9 megapixels: two steps of rows, each of four bands, whose borders fall inside pages of the samples.
    constexpr std::uint32_t width = 3001;
    constexpr std::uint32_t height = 3000;
    const struct {
        std::size_t samples;
        bool invert;
    } cases[] = {{3, false}, {4, false}, {4, true}, {5, true}};
    for (const auto& c : cases) {
        imaging::InterleavedImage image;
        image.width = width;
        image.height = height;
        image.channelTypes.assign(c.samples - 1, 1);
        image.hasAlpha = true;
        image.invertColour = c.invert;
        const std::size_t pixels = std::size_t{width} * height;
        image.samples.resize(pixels * c.samples);
        ASSERT_GE(image.samples.size(), imaging::releasedSamplesAtLeast);
        for (std::size_t i = 0; i < image.samples.size(); ++i) {
            image.samples.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
        }
        std::vector<std::vector<std::uint8_t>> expected(c.samples, std::vector<std::uint8_t>(pixels));
        for (std::size_t p = 0; p < pixels; ++p) {
            for (std::size_t s = 0; s < c.samples; ++s) {
                const std::uint8_t value = image.samples.data()[p * c.samples + s];
                expected[s][p] = c.invert && s + 1 < c.samples ? static_cast<std::uint8_t>(255 - value) : value;
            }
        }
        std::vector<std::vector<std::uint8_t>> planes(c.samples, std::vector<std::uint8_t>(pixels));
        std::vector<std::uint8_t*> outputs;
        for (auto& plane : planes) outputs.push_back(plane.data());
        std::vector<std::uint32_t> steps; // the rows each step splits, made room for first
        imaging::splitIntoPlanesReleasing(std::move(image), outputs, [&](std::uint32_t first, std::uint32_t end) {
            EXPECT_EQ(first, steps.empty() ? 0 : steps.back());
            EXPECT_GT(end, first);
            steps.push_back(end);
        });
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), height);
        EXPECT_GT(steps.size(), 1u) << "a large image is split in steps";
        for (std::size_t s = 0; s < c.samples; ++s) {
            EXPECT_TRUE(planes[s] == expected[s]) << c.samples << " samples a pixel, plane " << s;
        }
    }
}

} // namespace
