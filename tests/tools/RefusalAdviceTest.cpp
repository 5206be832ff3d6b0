// The conversion command under a refusal of the image's mode or depth names
// a copy that ImageMagick can write: beside a file, or in the current folder
// for an image that came from a stream.
#include <gtest/gtest.h>

#include <string>

#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/document/DocumentFile.h"

namespace {

TEST(RefusalAdvice, ConversionCommandNamesACopyThatCanBeWritten) {
    document::ImageDocument deep;
    deep.imageMode = document::modeRgb;
    deep.depth = 16;
    document::ImageDocument deepCmyk = deep;
    deepCmyk.imageMode = document::modeCmyk;
    // clang-format off
    const struct {
        const char* image;
        const document::ImageDocument& doc;
        const char* command;
    } cases[] = {
        {"photos/deep.tif", deep,     "`convert photos/deep.tif -depth 8 -type TrueColor photos/deep-rgb8.tif`"},
        {"-",               deep,     "`convert - -depth 8 -type TrueColor image-rgb8.png`"},
        {"/dev/fd/63",      deep,     "`convert /dev/fd/63 -depth 8 -type TrueColor image-rgb8.png`"},
        {"/dev/stdin",      deepCmyk, "`convert /dev/stdin -depth 8 image-8bit.png`"},
        {"/proc/self/fd/0", deep,     "`convert /proc/self/fd/0 -depth 8 -type TrueColor image-rgb8.png`"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string advice =
            capturetool::refusalAdvice("Native capture requires RGB or CMYK 8-bit", c.doc, c.image);
        EXPECT_NE(advice.find(c.command), std::string::npos) << c.image << "\n" << advice;
    }
}

} // namespace
