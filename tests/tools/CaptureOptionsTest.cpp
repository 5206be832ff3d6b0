// The capture tool's command line: which of an image, a mask, a sample and
// a module file go together.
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
        capturetool::Sample sample = capturetool::Sample::none;
    } cases[] = {
        {{"-", "--mask", "mask.png"}, true, "-", "mask.png"},
        {{"image.png", "--mask", "-"}, true, "image.png", "-"},
        {{"-", "--mask", "-"}, false, "", ""},
        {{"--sample", "rgb", "--mask", "mask.png"}, false, "", ""},
        {{"image.png", "--sample", "rgb"}, false, "", ""},
        {{"--sample", "cmyk"}, true, "", "", capturetool::Sample::cmyk},
        {{"--sample", "rgb"}, true, "", "", capturetool::Sample::rgb},
        {{}, true, "", "", capturetool::Sample::rgb}, // the built-in RGB sample by default
        {{"--sample", "grey"}, false, "", ""},
        {{"--mask", "mask.png"}, false, "", ""},
        {{"image.png", "--module", "m.8be"}, true, "image.png", ""},
        {{"image.png", "--native", "--module", "m.8be"}, false, "", ""}, // the native host loads no module file
        {{"image.png", "--module", ""}, false, "", ""},
    };
    for (const auto& c : cases) {
        const std::string line = testing::PrintToString(c.arguments);
        try {
            const capturetool::CaptureOptions options = capturetool::parseCaptureOptions(c.arguments);
            EXPECT_TRUE(c.taken) << line << " was taken";
            EXPECT_EQ(options.image, c.image) << line;
            EXPECT_EQ(options.mask, c.mask) << line;
            EXPECT_EQ(options.sample, c.sample) << line;
        } catch (const capturetool::OptionError& error) {
            EXPECT_FALSE(c.taken) << line << ": " << error.what();
        }
    }
}

} // namespace
