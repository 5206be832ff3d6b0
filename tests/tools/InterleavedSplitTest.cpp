// Interleaved samples into planes: the split that gives the samples' pages
// back as it goes (a large image, in steps of rows each in bands side by
// side) gives every plane byte for byte, the steps' and the bands' borders
// and the ink's inversion included, each step announced before it is split.
#include <gtest/gtest.h>

#include <cstring>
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
        std::int32_t depth;
    } cases[] = {{3, false, 8}, {4, false, 8}, {4, true, 8}, {5, true, 8}, {4, true, 16}};
    for (const auto& c : cases) {
        imaging::InterleavedImage image;
        image.width = width;
        image.height = height;
        image.channelTypes.assign(c.samples - 1, 1);
        image.hasAlpha = true;
        image.invertColour = c.invert;
        image.depth = c.depth;
        const std::size_t bytes = static_cast<std::size_t>(c.depth / 8); // a sample's, in this machine's order
        const std::size_t pixels = std::size_t{width} * height;
        image.samples.resize(pixels * c.samples * bytes);
        ASSERT_GE(image.samples.size(), imaging::releasedSamplesAtLeast);
        for (std::size_t i = 0; i < image.samples.size(); ++i) {
            image.samples.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
        }
        // The planes hold 16-bit samples little-endian; ink is inverted, 65535 - v for 16 bits.
        std::vector<std::vector<std::uint8_t>> expected(c.samples, std::vector<std::uint8_t>(pixels * bytes));
        for (std::size_t p = 0; p < pixels; ++p) {
            for (std::size_t s = 0; s < c.samples; ++s) {
                const std::uint8_t* sample = image.samples.data() + (p * c.samples + s) * bytes;
                std::uint32_t value = sample[0];
                if (bytes == 2) {
                    std::uint16_t native;
                    std::memcpy(&native, sample, 2);
                    value = native;
                }
                if (c.invert && s + 1 < c.samples) value = (bytes == 2 ? 65535u : 255u) - value;
                for (std::size_t b = 0; b < bytes; ++b) {
                    expected[s][p * bytes + b] = static_cast<std::uint8_t>(value >> (8 * b));
                }
            }
        }
        std::vector<std::vector<std::uint8_t>> planes(c.samples, std::vector<std::uint8_t>(pixels * bytes));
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
            EXPECT_TRUE(planes[s] == expected[s])
                << c.samples << " samples a pixel of " << c.depth << " bits, plane " << s;
        }
    }
}

} // namespace
