// A mask that cannot be the selection is refused with what it is (its
// depth, colour type and size against the image's) and a command that
// converts it; the command, run, makes a mask that is taken.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <string>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/ConversionAdvice.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace {

namespace fs = std::filesystem;
using imaging::PngLayout;

// The expected messages below spell these numbers out ("12 x 9 pixels", "10 x 9",
// "small-12x9.png", "-resize 12x9!"), so a change here needs the same change in each of those
// texts.
constexpr std::uint32_t width = 12;
constexpr std::uint32_t height = 9;

// Whether ImageMagick's convert is on PATH (install-deps installs it).
bool haveConvert() {
    // command -v ends with status 0 only when the shell finds the program; its output is dropped
    // to keep the test log plain.
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// The command between the message's backquotes.
std::string commandOf(const std::string& message) {
    // With no backquote at all, open is npos and open + 1 wraps to 0, which is harmless because
    // npos is checked before substr. For "a `b c` d" open is 2 and close is 6, so the 3 characters
    // from 3 on, "b c", are returned.
    const std::size_t open = message.find('`');
    const std::size_t close = message.find('`', open + 1);
    return open == std::string::npos || close == std::string::npos ? "" : message.substr(open + 1, close - open - 1);
}

TEST(MaskRefusal, SaysWhatTheMaskIsAndGivesACommandThatConvertsIt) {
    TempDirectory folder;
    const fs::path dir = folder.path();
    imaging::writePng(dir / "image.png", width, height, PngLayout::rgb8, tooltest::patternSamples(width, height, 3));
    imaging::writePng(dir / "deep.png", width, height, PngLayout::gray16, tooltest::patternSamples16(width, height, 1));
    imaging::writePng(dir / "colour.png", width, height, PngLayout::rgb8, tooltest::patternSamples(width, height, 3));
    // Only the size is wrong here, so the message speaks of scaling and not of the kind of mask.
    imaging::writePng(dir / "small.png", width - 2, height, PngLayout::gray8,
                      tooltest::patternSamples(width - 2, height, 1));
    // Wrong in kind and in size, so one command must mend both; the space in the name makes the
    // command quote its paths.
    imaging::writePng(dir / "small colour.png", 4, 3, PngLayout::rgba8, tooltest::patternSamples(4, 3, 4));
    auto grayAlpha =
        tooltest::tiffOf(width, height, PHOTOMETRIC_MINISBLACK, 2, tooltest::patternSamples(width, height, 2));
    // The sample after the gray one is declared as extra, and the expected message calls it
    // transparency.
    grayAlpha.extraSamples = 1;
    imaging::writeTiff(dir / "gray-alpha.tif", grayAlpha);
    imaging::writeTiff(dir / "cmyk.tif", tooltest::tiffOf(width, height, PHOTOMETRIC_SEPARATED, 4,
                                                          tooltest::patternSamples(width, height, 4)));

    // The expected commands carry this path bare, except where the file's name has a space, so the
    // temporary folder's own path must be one that needs no shell quoting.
    const std::string d = dir.string() + "/";
    // Color type 0 is PNG's plain grayscale; it keeps ImageMagick from choosing a palette or
    // another type for the copy. The spaces at both ends separate the options from the file names
    // joined on either side.
    const std::string toGray = " -alpha off -colorspace Gray -depth 8 -define png:color-type=0 ";
    // Shared by the cases whose size already fits. It ends inside the opened backquote, where
    // commandOf starts reading.
    const std::string grayRule = "a mask is 8-bit grayscale without alpha: convert it, for example `convert ";
    // A copy is named -gray8 when the kind is wrong, and after the image's size when only the size
    // is. The ! after 12x9 gives up the aspect ratio: without it, a 10 x 9 mask fitted into 12 x 9
    // would stay 10 x 9 and be refused again.
    const struct {
        const char* file;
        const char* copy; // the converted copy's name in the folder
        std::string message;
    } cases[] = {
        {"deep.png", "deep-gray8.png",
         "the mask " + d + "deep.png is 16-bit grayscale (12 x 9 pixels, the image's size); " + grayRule + d +
             "deep.png" + toGray + d + "deep-gray8.png` (ImageMagick)"},
        {"colour.png", "colour-gray8.png",
         "the mask " + d + "colour.png is 8-bit RGB (12 x 9 pixels, the image's size); " + grayRule + d + "colour.png" +
             toGray + d + "colour-gray8.png` (ImageMagick)"},
        {"gray-alpha.tif", "gray-alpha-gray8.png",
         "the mask " + d + "gray-alpha.tif is 8-bit grayscale with transparency (12 x 9 pixels, the image's size); " +
             grayRule + d + "gray-alpha.tif" + toGray + d + "gray-alpha-gray8.png` (ImageMagick)"},
        {"cmyk.tif", "cmyk-gray8.png",
         "the mask " + d + "cmyk.tif is 8-bit CMYK (12 x 9 pixels, the image's size); " + grayRule + d + "cmyk.tif" +
             toGray + d + "cmyk-gray8.png` (ImageMagick)"},
        {"small.png", "small-12x9.png",
         "the mask " + d +
             "small.png is 8-bit grayscale (10 x 9 pixels, the image 12 x 9); a mask is the image's "
             "size: scale it, for example `convert " +
             d + "small.png -resize 12x9!" + toGray + d + "small-12x9.png` (ImageMagick)"},
        {"small colour.png", "small colour-gray8.png",
         "the mask " + d +
             "small colour.png is 8-bit RGB with transparency (4 x 3 pixels, the image 12 x 9); a mask "
             "is 8-bit grayscale without alpha, of the image's size: convert it, for example `convert '" +
             d + "small colour.png' -resize 12x9!" + toGray + "'" + d + "small colour-gray8.png'` (ImageMagick)"},
    };
    const bool convert = haveConvert();
    for (const auto& c : cases) {
        // Decoded anew for each case, since a selection attached from the copy of an earlier case
        // would make the check for no selection fail.
        document::ImageDocument document = imaging::decodeImageFile(dir / "image.png");
        std::string message;
        try {
            imaging::attachSelectionMask(document, dir / c.file);
            ADD_FAILURE() << c.file << " was taken as a mask";
            // A mask that was taken leaves no message to compare and no command to run.
            continue;
        } catch (const imaging::ImageError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message) << c.file;
        // A refusal must leave the document as it was; the same document is then given the
        // converted copy.
        EXPECT_FALSE(document.selection.has_value()) << c.file;
        if (!convert) continue;
        // The command as given, run by a shell: its copy is a mask the image takes.
        const std::string command = commandOf(message);
        // Without the copy the checks after it mean nothing, so a failed command ends the whole
        // test, later cases included.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_NO_THROW(imaging::attachSelectionMask(document, dir / c.copy)) << command;
        EXPECT_TRUE(document.selection.has_value()) << command;
    }
    // Skipped only after the loop, so that all the messages are compared even where no command can
    // be run.
    if (!convert) GTEST_SKIP() << "no convert on PATH: the conversion commands were not run";
}

TEST(MaskRefusal, AMaskThatFitsIsTakenAndAMissingOneNamed) {
    TempDirectory folder;
    const fs::path dir = folder.path();
    imaging::writePng(dir / "image.png", width, height, PngLayout::rgb8, tooltest::patternSamples(width, height, 3));
    imaging::writePng(dir / "mask.png", width, height, PngLayout::gray8, tooltest::patternSamples(width, height, 1));
    document::ImageDocument document = imaging::decodeImageFile(dir / "image.png");
    // An empty refusal means that the mask fits.
    EXPECT_EQ(imaging::maskRefusal(imaging::decodeImageFile(dir / "mask.png"), dir / "mask.png", width, height), "");
    try {
        imaging::attachSelectionMask(document, dir / "missing.png");
        ADD_FAILURE() << "a missing mask was taken";
    } catch (const imaging::ImageError& error) {
        // rfind from position 0 matches only at the start, so this checks the prefix and leaves
        // the reason after the colon open.
        EXPECT_EQ(std::string(error.what()).rfind("cannot read " + (dir / "missing.png").string() + ": ", 0), 0u)
            << error.what();
    }
}

TEST(ConversionAdvice, CopyNamesAndShellWords) {
    // The copy stays in the folder of the given file, with the suffix in place of the extension.
    // Standard input and descriptor paths have no name to build on, so they take the fallback
    // "mask".
    const struct {
        const char* given;
        const char* copy;
    } names[] = {
        {"m.tif", "m-gray8.png"},         {"dir/m.png", "dir/m-gray8.png"},      {"-", "mask-gray8.png"},
        {"/dev/fd/63", "mask-gray8.png"}, {"/proc/self/fd/3", "mask-gray8.png"}, {"noext", "noext-gray8.png"},
    };
    for (const auto& n : names) EXPECT_EQ(imaging::convertedCopyName(n.given, "-gray8", "mask"), n.copy) << n.given;
    // A single quote can't stand inside single quotes, so it's becomes 'it'\''s': close, an
    // escaped quote, open again. An empty text must become '' or the shell would drop the
    // argument.
    const struct {
        const char* text;
        const char* word;
    } words[] = {
        {"/tmp/a-b_c.png", "/tmp/a-b_c.png"}, {"a b", "'a b'"}, {"it's", "'it'\\''s'"}, {"$x", "'$x'"}, {"", "''"},
    };
    for (const auto& w : words) EXPECT_EQ(imaging::shellWord(w.text), w.word) << w.text;
}

} // namespace
