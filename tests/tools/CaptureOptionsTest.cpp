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

// --json is asked for only where the parser would take it as the option:
// not as another option's value, nor as an operand after "--"; read so for
// a command line that is bad elsewhere, whose object it then decides.
TEST(CaptureOptions, JsonIsAskedForOnlyWhereItIsAnOption) {
    const struct {
        std::vector<std::string> arguments;
        bool asked;
    } cases[] = {
        {{"photo.png", "--json"}, true},
        {{"--json", "--region", "1,2"}, true},
        {{"--json", "--", "a.png", "b.png"}, true},
        {{"--", "--json"}, false},
        {{"photo.png", "--", "--json"}, false},
        {{"photo.png", "--mask", "--json", "--bogus"}, false},
        {{"photo.png", "-o", "--json"}, false},
        {{"photo.png", "--out=--json"}, false},
        {{"photo.png", "--mask", "m.png", "--json"}, true},
        {{"photo.png", "--no-pictures", "--json"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capturetool::asksForJson(c.arguments), c.asked) << testing::PrintToString(c.arguments);
    }
}

// --verbose adds lines; with --json or --quiet, which leave them out, it is refused.
TEST(CaptureOptions, VerboseGoesWithNeitherJsonNorQuiet) {
    EXPECT_TRUE(capturetool::parseCaptureOptions({"photo.png", "-v"}).verbose);
    for (const char* other : {"--json", "--quiet"}) {
        EXPECT_THROW(capturetool::parseCaptureOptions({"photo.png", "--verbose", other}), capturetool::OptionError)
            << other;
    }
}

} // namespace
