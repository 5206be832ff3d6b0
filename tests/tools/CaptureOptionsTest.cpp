// The capture tool's command line: which of an image, a mask and a sample
// go together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture-tool/CaptureOptions.h"

namespace {

// Which of an image, a mask and a sample go together on the command line;
// standard input ("-") holds one of the image and the mask.
TEST(CaptureOptions, ImageMaskAndSampleGoTogetherOrAreBadUsage) {
    const struct {
        std::vector<std::string> arguments;
        bool taken;
        const char* image; // when taken
        const char* mask;
    } cases[] = {
        {{"-", "--mask", "mask.png"}, true, "-", "mask.png"},
        {{"image.png", "--mask", "-"}, true, "image.png", "-"},
        {{"-", "--mask", "-"}, false, "", ""},
        {{"--sample", "rgb", "--mask", "mask.png"}, false, "", ""},
        {{"--mask", "mask.png"}, false, "", ""},
    };
    for (const auto& c : cases) {
        const std::string line = testing::PrintToString(c.arguments);
        try {
            const capturetool::CaptureOptions options = capturetool::parseCaptureOptions(c.arguments);
            EXPECT_TRUE(c.taken) << line << " was taken";
            EXPECT_EQ(options.image, c.image) << line;
            EXPECT_EQ(options.mask, c.mask) << line;
            EXPECT_EQ(options.sample, capturetool::Sample::none) << line;
        } catch (const capturetool::OptionError& error) {
            EXPECT_FALSE(c.taken) << line << ": " << error.what();
        }
    }
}

} // namespace
