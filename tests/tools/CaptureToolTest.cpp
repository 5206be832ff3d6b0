// The capture tool end to end, as a newcomer or a script author runs it: an
// image in, the module's three files, the two pictures and a verdict out.
// Every case runs twice: with the module linked into the native host
// program, and as QuillbrookvantixNative.8be under Wine where the Windows
// build is there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "simhost/ColorSuite.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/CmykImageReference.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/TmpfsMount.h"
#include "tests/tools/ToolRun.h"
#include "tools/capture-tool/CaptureOptions.h"
#include "tools/capture-tool/RunEnding.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"
#include "tools/verify/CaptureFolder.h"

// POSIX leaves it to the program to declare this. The test that kills a run starts the tool with
// posix_spawn itself, which takes the environment as an argument, and passes this one on so that
// the tool sees what the test sees.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using imaging::PngLayout;

// The parameter of the CaptureTool tests. It decides whether capture() adds --native and whether
// SetUp looks for the Windows host program; tests of the plain fixture pass a bool in its place.
enum class Path { native, wine };

// Gives the last part of a test's name, as in Through/CaptureTool.SomeTest/Native. Test names may
// hold letters and digits here, and two parameters must not give the same name.
std::string pathName(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::native ? "Native" : "Wine";
}

// The test's folder, and qbv-capture run in it.
class CaptureToolFixture : public testing::Test {
protected:
    // qbv-capture with `arguments`, with the module linked into the native
    // host program (`native`) or as the .8be under Wine.
    tooltest::ToolRun capture(bool native, const std::vector<std::string>& arguments) {
        // The Wine way is the tool's default, so it is asked for by leaving --native out. The tool
        // runs with the test's folder as its working directory: relative names such as image.png
        // are found there, and a run without --out makes its captures folder there too.
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM};
        if (native) {
            argv.push_back("--native");
        }
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    }

    // A fresh, existing output folder.
    fs::path outFolder(const std::string& name) {
        // A folder that exists already is kept with what it holds, so a test may ask twice for the
        // same name. A test that expects an empty folder has to use a name it has not used before.
        const fs::path folder = work.path() / name;
        fs::create_directories(folder);
        return folder;
    }

    // The framework makes a new fixture object for each test, so each test, and each of its two
    // parameters, works in a folder of its own.
    TempDirectory work;
};

// Adds the parameter to the shared fixture. The capture declared here takes the arguments alone
// and hides the base's two-argument one, so a parameterised test cannot pick the other way by
// mistake.
class CaptureTool : public CaptureToolFixture, public testing::WithParamInterface<Path> {
protected:
    // A skip in SetUp keeps the test body from running, so without the Windows build the Wine half
    // is reported as skipped and not as failed. The native half does not depend on that build.
    void SetUp() override {
        if (GetParam() == Path::wine && !fs::exists(QBV_WINDOWS_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_WINDOWS_HOST_PROGRAM << " is not built; the Wine path is not tried";
        }
    }

    // qbv-capture with `arguments`, natively or under Wine as the test's parameter names.
    tooltest::ToolRun capture(const std::vector<std::string>& arguments) {
        // The base class has to be named: the one-argument capture hides the inherited overload,
        // and an unqualified call would find just itself.
        return CaptureToolFixture::capture(GetParam() == Path::native, arguments);
    }
};

// The text added to failed expectations: exit code and both streams in full, since the tool ran in
// another process and this is what the test has of it.
std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// The tool's pictures show exactly the raw files beside them.
void expectPicturesMatchRawFiles(const fs::path& folder) {
    // The size read from source.png is kept as the measure for the mask's picture below.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(tooltest::readPngAsRgba(folder / "source.png", width, height),
              tooltest::readBytes(folder / "source.rgba"));
    std::uint32_t maskWidth = 0;
    std::uint32_t maskHeight = 0;
    EXPECT_EQ(tooltest::readPngAsGray(folder / "selection.png", maskWidth, maskHeight),
              tooltest::readBytes(folder / "selection.mask"));
    // Equal bytes do not prove equal shape: pictures of 6 x 4 and 4 x 6 both hold 24 mask bytes.
    // So the two pictures' widths and heights are compared as well.
    EXPECT_EQ(maskWidth, width);
    EXPECT_EQ(maskHeight, height);
}

// Interleaved RGBA of a document's planes, alpha 255 where it has none.
std::vector<std::uint8_t> rgbaOf(const document::ImageDocument& document) {
    // The document keeps each channel in a plane of its own, while source.rgba interleaves them:
    // channel c of pixel p goes to byte 4 * p + c. Filling with 255 first makes a document without
    // transparency opaque. Only the first three planes are read, without conversion, so this is a
    // reference for RGB documents, not for CMYK ones.
    const std::size_t pixels = document.pixelCount();
    std::vector<std::uint8_t> rgba(pixels * 4, 255);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t c = 0; c < 3; ++c) rgba[4 * p + c] = document.colourPlanes[c][p];
        if (document.transparency) rgba[4 * p + 3] = (*document.transparency)[p];
    }
    return rgba;
}

// With no arguments at all the tool has to choose image, mask and folder itself. The test finds
// the folder by listing captures, since its name is made by the run, and demands that there is
// exactly one.
TEST_P(CaptureTool, NoArgumentsCapturesTheRgbSampleIntoAFreshFolder) {
    const auto run = capture({});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(work.path() / "captures")) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    // rfind with position 0 looks at the start alone, so a result of 0 means that the text begins
    // with the given words. The tests below use the same form for every prefix.
    EXPECT_EQ(folder.filename().string().rfind("capture-", 0), 0u) << folder;

    // The sample as an image viewer sees it, captured whole: pixels, alpha and selection.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const auto sample = tooltest::readPngAsRgba(QBV_SAMPLES_DIR "/sample-rgb.png", width, height);
    const auto mask = tooltest::readPngAsGray(QBV_SAMPLES_DIR "/sample-rgb-mask.png", width, height);
    // The expected bytes come from the sample files as read by the test's own PNG reader, not from
    // anything the run wrote, so an error in the tool's pictures cannot hide one in its raw files.
    EXPECT_EQ(tooltest::readBytes(folder / "source.rgba"), sample);
    EXPECT_EQ(tooltest::readBytes(folder / "selection.mask"), mask);
    expectPicturesMatchRawFiles(folder);
    // The sample really has partial transparency and a partial selection.
    EXPECT_NE(std::count(mask.begin(), mask.end(), 0), 0);
    // Both extremes must occur, or the comparison above would prove little: a mask of nothing but
    // 255 is also what a capture without any selection gives.
    EXPECT_NE(std::count(mask.begin(), mask.end(), 255), 0);
    bool someClear = false;
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. One wholly clear pixel is
    // enough to show that transparency is there to be lost.
    for (std::size_t p = 3; p < sample.size(); p += 4) someClear = someClear || sample[p] == 0;
    EXPECT_TRUE(someClear);

    // The record is compared byte for byte, so the order of the keys, the absence of spaces and
    // the absence of a final newline are all part of what is expected.
    const std::string record = R"({"ok":true,"width":384,"height":256,"protocol":1})";
    const auto recordBytes = tooltest::readBytes(folder / "native-result.json");
    EXPECT_EQ(std::string(recordBytes.begin(), recordBytes.end()), record);
    // By default one line: what was captured where, its verdict and the time in all.
    const std::string summary = "captured " QBV_SAMPLES_DIR
                                "/sample-rgb.png (384 x 256, RGB 8-bit, selection from " QBV_SAMPLES_DIR
                                "/sample-rgb-mask.png) into " +
                                folder.string() + ": consistent, ";
    // An assertion and not an expectation, because the next line cuts the summary off the output
    // by its length, which makes sense only when the output starts with it.
    ASSERT_EQ(run.out.rfind(summary, 0), 0u) << run.out;
    // The time varies, so its form is checked: whole milliseconds such as "412 ms", or seconds
    // with one decimal such as "1.3 s". regex_match has to cover all that is left, so any further
    // line of output fails here too.
    EXPECT_TRUE(std::regex_match(run.out.substr(summary.size()), std::regex("[0-9]+ ms\n|[0-9]+\\.[0-9] s\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

// Runs the built-in sample with -v. First it looks for single facts anywhere in the output, then
// it walks through the labels once to prove the order in which the steps are reported.
TEST_P(CaptureTool, VerboseGivesEachStepAndTheFilesBeforeTheLastLine) {
    const fs::path folder = outFolder("verbose");
    const auto run = capture({"-v", "--out", folder.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const std::string record = R"({"ok":true,"width":384,"height":256,"protocol":1})";
    EXPECT_NE(run.out.find("record:             " + record), std::string::npos) << run.out;
    for (const char* file : {"source.rgba", "selection.mask", "native-result.json", "source.png", "selection.png"}) {
        EXPECT_NE(run.out.find((folder / file).string()), std::string::npos) << file << "\n" << run.out;
    }
    // 384 * 256 = 98,304, the pixel count of the sample.
    EXPECT_NE(run.out.find("384 x 256 = 98304 pixels"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("megapixels/s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verify:             consistent, every file matches its checksum\n"), std::string::npos)
        << run.out;
    // The time of each step as the step ends, after what the step gives, each in milliseconds.
    std::size_t after = 0;
    // Each search starts where the last label was found, so a label printed too early is not found
    // any more and fails, with the byte it was searched from. The leading newline of the last one
    // makes it match at the start of a line and not inside another.
    for (const char* line :
         {"image:", "time decode:", "folder:", "time document:", "time host, module:", "record:", "selection.png:",
          "time pictures:", "verify:", "time verify:", "time in all:", "\ncaptured "}) {
        const std::size_t at = run.out.find(line, after);
        ASSERT_NE(at, std::string::npos) << line << " after byte " << after << "\n" << run.out;
        if (std::string(line).rfind("time ", 0) == 0) {
            EXPECT_NE(run.out.find(" ms", at), std::string::npos) << line;
        }
        after = at;
    }
    EXPECT_EQ(run.err, "");
}

// The two pictures are left out while the module's three files and the check of the folder stay.
// The output has to say that none were made, so that their absence does not look like a failure.
TEST_P(CaptureTool, NoPicturesWritesTheCaptureWithoutThem) {
    imaging::writePng(work.path() / "image.png", 6, 5, PngLayout::rgba8, tooltest::patternSamples(6, 5, 4));
    const fs::path out = outFolder("out");
    const auto run = capture({"image.png", "--out", out.string(), "--no-pictures", "--verbose"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    for (const char* file : {"source.rgba", "selection.mask", "native-result.json"}) {
        EXPECT_TRUE(fs::exists(out / file)) << file;
    }
    EXPECT_FALSE(fs::exists(out / "source.png"));
    EXPECT_FALSE(fs::exists(out / "selection.png"));
    // Searched with the colon, as the label of a verbose line: no picture may be reported as
    // written.
    EXPECT_EQ(run.out.find("source.png:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time pictures:      none made (--no-pictures)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verify:             consistent"), std::string::npos) << run.out;
}

// EXIF orientation 6 means that the stored rows must be turned by 90 degrees clockwise to be seen
// upright. The stored 24 x 16 therefore becomes 16 x 24 in the record, in the image line and in
// the pixels.
TEST_P(CaptureTool, OrientedJpegIsCapturedAsAViewerShowsIt) {
    const std::uint32_t w = 24;
    const std::uint32_t h = 16;
    tooltest::writeJpeg(work.path() / "turned.jpg", w, h, 3, tooltest::patternSamples(w, h, 3),
                        tooltest::exifWithOrientation(6, false));
    const fs::path out = outFolder("out");
    const auto run = capture({"turned.jpg", "--out", out.string(), "-v"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto record = tooltest::readBytes(out / "native-result.json");
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":16,"height":24,"protocol":1})");
    // JPEG loses detail, so the pattern that was written is no exact reference. The file is
    // decoded again with the library's own decoder, and the capture must equal that; what is
    // tested is the way from the decoded document to source.rgba.
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), rgbaOf(imaging::decodeImageFile(work.path() / "turned.jpg")));
    EXPECT_NE(run.out.find("image:              turned.jpg (16 x 24, RGB 8-bit)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("orientation:        6 applied, as a viewer shows the image: turned 90 degrees clockwise"),
              std::string::npos)
        << run.out;
}

// Here the document carries an ICC profile, so its colours are converted through that profile. The
// whole result is compared with a reference conversion made outside the tool from the same samples
// and profiles.
TEST_P(CaptureTool, CmykTiffWithTheRealProfileGivesTheColourReference) {
    const auto profile = tooltest::cmykProfileBytes();
    auto tiff = tooltest::tiffOf(64, 48, PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(64, 48, 4));
    tiff.icc = profile;
    // Corners of the ink cube among the patterned pixels: no ink, each ink, all ink.
    const std::uint8_t corners[][4] = {{0, 0, 0, 0},   {255, 0, 0, 0}, {0, 255, 0, 0},
                                       {0, 0, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    // Overwrites the first six pixels of the pattern, four bytes each, so corner i starts at
    // sample 4 * i. The order matters below: pixel 0 has no ink and pixel 5 has all of it.
    for (std::size_t i = 0; i < std::size(corners); ++i) std::copy_n(corners[i], 4, tiff.samples.begin() + 4 * i);
    imaging::writeTiff(work.path() / "profiled.tif", tiff);
    const fs::path out = outFolder("out");
    const auto run = capture({"profiled.tif", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto rgba = tooltest::readBytes(out / "source.rgba");
    // Both ways convert into Wine's own sRGB profile.
    const auto reference = tooltest::referenceCmykImageCapture(tiff.samples, profile, tooltest::wineSrgbProfile());
    // The loop indexes both vectors by the size of the first, so they must be equally long before
    // it runs.
    ASSERT_EQ(rgba.size(), reference.size());
    // Differences are added up so that a failure gives one number out of 64 * 48 * 4 = 12,288
    // bytes instead of a message for each byte.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) differing += rgba[i] != reference[i];
    EXPECT_EQ(differing, 0u) << "of " << rgba.size() << " bytes";
    // No ink is close to white, full ink close to black.
    EXPECT_GT(rgba[0], 240);
    // Byte 5 * 4 = 20 is the red of the sixth pixel, the one with all inks full. Together with the
    // line above it catches an inverted conversion, which an equally inverted reference would let
    // through.
    EXPECT_LT(rgba[5 * 4], 40);
    // No mask was given, so everything counts as selected: one byte of 255 for each of the 3,072
    // pixels.
    EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), std::vector<std::uint8_t>(64 * 48, 255));
    expectPicturesMatchRawFiles(out);
}

// Without a profile there is nothing for the module to convert by, so the host's colour suite does
// it. The expected values are worked out pixel by pixel with the simulated host's own rule.
TEST_P(CaptureTool, CmykTiffWithoutProfileTakesTheHostWay) {
    const auto tiff = tooltest::tiffOf(9, 7, PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(9, 7, 4));
    imaging::writeTiff(work.path() / "bare.tif", tiff);
    const fs::path out = outFolder("out");
    const auto run = capture({"bare.tif", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto rgba = tooltest::readBytes(out / "source.rgba");
    ASSERT_EQ(rgba.size(), 9u * 7 * 4);
    for (std::size_t p = 0; p < 63; ++p) {
        // The host delivers ink inverted, and its suite converts that.
        std::array<std::uint8_t, 4> delivered{};
        // The file counts ink upwards, so full ink is 255; delivered by the host it is 0, and no
        // ink is 255. Calling the rule with the file's values would give the wrong colours.
        for (std::size_t c = 0; c < 4; ++c) delivered[c] = static_cast<std::uint8_t>(255 - tiff.samples[4 * p + c]);
        // The result has four entries, and the red, green and blue compared below are those at 1,
        // 2 and 3. Entry 0 is not used.
        const auto converted = simhost::convert8Rule(delivered);
        EXPECT_EQ(rgba[4 * p + 0], converted[1]) << p;
        EXPECT_EQ(rgba[4 * p + 1], converted[2]) << p;
        EXPECT_EQ(rgba[4 * p + 2], converted[3]) << p;
        EXPECT_EQ(rgba[4 * p + 3], 255) << p;
    }
}

// Sends PNG, JPEG and TIFF, with and without transparency and with and without a mask, through the
// same steps. The size of 17 x 11 is odd both ways, so rows do not end on even or four-byte
// boundaries in the three-channel and one-channel files.
TEST_P(CaptureTool, EachRgbInputKindArrivesWithItsPixelsTransparencyAndSelection) {
    const std::uint32_t w = 17;
    const std::uint32_t h = 11;
    const auto rgb = tooltest::patternSamples(w, h, 3);
    const auto rgba = tooltest::patternSamples(w, h, 4, 5);
    imaging::writePng(work.path() / "rgb.png", w, h, PngLayout::rgb8, rgb);
    imaging::writePng(work.path() / "rgba.png", w, h, PngLayout::rgba8, rgba);
    imaging::writePng(work.path() / "mask.png", w, h, PngLayout::gray8, tooltest::patternSamples(w, h, 1, 3));
    tooltest::writeJpeg(work.path() / "photo.jpg", w, h, 3, rgb);
    auto tiff = tooltest::tiffOf(w, h, PHOTOMETRIC_RGB, 4, rgba);
    // RGB accounts for three of the four samples of a pixel; the TIFF has to declare the extra one
    // for a reader to take it as transparency.
    tiff.extraSamples = 1;
    imaging::writeTiff(work.path() / "rgba.tif", tiff);
    const struct {
        const char* image;
        const char* mask;
    } cases[] = {{"rgb.png", nullptr}, {"rgba.png", "mask.png"}, {"photo.jpg", "mask.png"}, {"rgba.tif", nullptr}};
    for (const auto& c : cases) {
        // A folder for each image, so that no case finds the files of the one before it and passes
        // on those.
        const fs::path out = outFolder(std::string("out-") + c.image);
        std::vector<std::string> arguments{c.image, "--out", out.string()};
        if (c.mask != nullptr) {
            arguments.insert(arguments.end(), {"--mask", c.mask});
        }
        const auto run = capture(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.image << "\n" << describe(run);
        // What the host holds for the file is what lands in the capture.
        auto document = imaging::decodeImageFile(work.path() / c.image);
        EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), rgbaOf(document)) << c.image;
        // A grayscale mask has a single plane, and its values are the selection. Without a mask
        // the expected selection is 17 * 11 = 187 bytes of 255.
        const auto mask = c.mask != nullptr ? imaging::decodeImageFile(work.path() / c.mask).colourPlanes[0]
                                            : std::vector<std::uint8_t>(std::size_t{w} * h, 255);
        EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), mask) << c.image;
        expectPicturesMatchRawFiles(out);
    }
}

// One run combines the options, so that the request as a whole is seen to carry them. A second run
// into the same folder then shows the other value of the document's saved state.
TEST_P(CaptureTool, RegionSavedStateAndSelectionOptionsReachTheRequest) {
    const std::uint32_t w = 12;
    const std::uint32_t h = 9;
    const auto rgba = tooltest::patternSamples(w, h, 4);
    imaging::writePng(work.path() / "image.png", w, h, PngLayout::rgba8, rgba);
    imaging::writePng(work.path() / "mask.png", w, h, PngLayout::gray8, tooltest::patternSamples(w, h, 1, 2));
    const fs::path out = outFolder("out");
    const auto run = capture({"image.png", "--mask", "mask.png", "--out", out.string(), "--region", "2,1,7,4",
                              "--unsaved", "--no-selection", "-v"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto source = tooltest::readBytes(out / "source.rgba");
    // The region is left, top, right, bottom with the last two exclusive: 7 - 2 = 5 columns and 4
    // - 1 = 3 rows, 60 bytes in all. The size is asserted because the loops below index by it.
    ASSERT_EQ(source.size(), 5u * 3 * 4);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 5; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                // Pixel (x, y) of the capture is pixel (x + 2, y + 1) of the image, whose rows are
                // w = 12 pixels long. The first one therefore starts at byte (1 * 12 + 2) * 4 =
                // 56.
                EXPECT_EQ(source[(y * 5 + x) * 4 + c], rgba[((y + 1) * w + x + 2) * 4 + c]) << x << "," << y;
            }
        }
    }
    // A mask was given, but --no-selection overrules it: all 15 pixels are selected, and none of
    // the mask's pattern shows.
    EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), std::vector<std::uint8_t>(15, 255));
    EXPECT_NE(run.out.find("dirty flag after:   1"), std::string::npos) << run.out;

    // The opposite of --unsaved: the flag has to read 0 after the run, as it read 1 above. Both
    // together show that the module leaves the state as it found it.
    const auto saved = capture({"image.png", "--out", out.string(), "--saved", "-v"});
    ASSERT_EQ(saved.exitCode, 0) << describe(saved);
    EXPECT_NE(saved.out.find("dirty flag after:   0"), std::string::npos) << saved.out;
}

// The path passes through several hands on its way to the module, and each could mangle it. The
// name joins a space, characters of two and three UTF-8 bytes, and "%41", which is a plain name
// here but turns into "A" when percent-decoded.
TEST_P(CaptureTool, OutputFolderWithSpacesPercentAndNonAsciiNameIsReached) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const fs::path out = outFolder("run 1 %41 caf\xC3\xA9 \xE2\x82\xAC");
    const auto run = capture({"image.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // 4 * 3 pixels of four bytes are 48, so the module wrote the full capture into the folder of
    // that very name.
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba").size(), 48u);
    EXPECT_TRUE(fs::exists(out / "native-result.json"));
    EXPECT_FALSE(fs::exists(work.path() / "run 1 A caf\xC3\xA9 \xE2\x82\xAC")) << "the path was decoded twice";
}

// What the run was started with or without, and the limits it meets: each
// named with its cause and its remedy, the earlier capture left as it was;
// or, for a relative TMPDIR, made absolute so that the run works.
TEST_P(CaptureTool, StartingStateAndLimitsAreNamedWithTheirRemedy) {
    const bool native = GetParam() == Path::native;
    // Big enough for the limits to bite: the pixels alone are 512 * 512 * 4 = 1,048,576 bytes, far
    // over the file-size limit set in the table.
    imaging::writePng(work.path() / "image.png", 512, 512, PngLayout::rgba8, tooltest::patternSamples(512, 512, 4));
    // The case with TMPDIR=relative means this folder, seen from the tool's working directory. It
    // must exist beforehand, and it is searched for leftovers at the end.
    fs::create_directories(work.path() / "relative");
    // Each case gives a shell line that changes the process's state and then replaces the shell
    // with the tool by exec, so that the limit or closed stream is the tool's own and the exit
    // code arrives unchanged. In the expected texts OUT stands for the output folder, whose path
    // is known only when the case runs.
    const struct {
        const char* name;
        const char* shell; // run by sh -c before the tool, which is "$@"
        std::vector<std::string> arguments;
        bool nativeOnly;
        bool wineOnly;
        int exitCode;
        std::vector<std::string> says;
    } cases[] = {
        {"standard input closed",
         "exec \"$@\" <&-",
         {"-"},
         false,
         false,
         1,
         {"qbv-capture: cannot read standard input: it is closed; pipe or redirect an image into it (qbv-capture - < "
          "photo.png)\n"}},
        {"a file-size limit below the document file",
         "ulimit -f 100; exec \"$@\"",
         {"image.png"},
         false,
         false,
         5,
         {"/document.qbvdoc: File too large\n",
          "\nqbv-capture: a file of the capture is larger than this process may write: the shell's file-size limit "
          "(ulimit -f) is below it; raise it (ulimit -f unlimited) and run again\n",
          "\nqbv-capture: the earlier capture in OUT is as it was\n"}},
        {"too few descriptors",
         "ulimit -n 10; exec \"$@\"",
         {"image.png"},
         true,
         false,
         5,
         {": Too many open files\n",
          "\nqbv-capture: no more file descriptors were to be had: raise the limit of open files (ulimit -n, at least "
          "64) and run again\n",
          "\nqbv-capture: the earlier capture in OUT is as it was\n"}},
        // Enough for the tool to start Wine, too few for Wine, which says only "failed to initialize signal handlers"
        // (with no descriptor of the test's inherited, so that the tool itself has enough).
        {"too few descriptors for Wine",
         "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n 12; exec \"$@\"",
         {"image.png"},
         false,
         true,
         3,
         {"\n  what to try: the limit of open files is 12, too few for Wine and the host program: raise it (ulimit -n, "
          "at least 64) and run again\n",
          "\nqbv-capture: only host-program.log was written into OUT: the earlier capture there is as it was\n"}},
        {"a locale that is not UTF-8, under Wine",
         "export LC_ALL=C; exec \"$@\"",
         {"image.png"},
         false,
         true,
         1,
         {"qbv-capture: the module under Wine cannot write into OUT: its name holds characters that are not ASCII, "
          "and the locale (LC_ALL=C, character set ANSI_X3.4-1968) is not UTF-8, so Wine cannot give them to "
          "Windows and the module could not make its files; run with LANG=C.UTF-8 (and no other LC_ALL or "
          "LC_CTYPE), or use --native\n"}},
        {"a relative TMPDIR", "export TMPDIR=relative; exec \"$@\"", {"image.png"}, false, false, 0, {}},
        // One process for the user, run as nobody (root has no such limit): no thread to answer the signals.
        {"no thread to be had",
         "command -v setpriv >/dev/null && command -v prlimit >/dev/null || exit 77; "
         "setpriv --reuid=65534 --regid=65534 --clear-groups test -x \"$1\" || exit 77; "
         "ASAN_OPTIONS=detect_leaks=0 exec setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 "
         "\"$@\"",
         {"image.png"},
         true,
         false,
         5,
         {"qbv-capture: cannot start the thread that answers signals: Resource temporarily unavailable\n"
          "qbv-capture: the system gave no more threads or processes to this user: raise the limit (ulimit -u) or "
          "wait for other programs to end, and run again\n"}},
    };
    for (const auto& c : cases) {
        // Some limits hit the two ways at different places, so such a case names the one way it is
        // meant for.
        if ((c.nativeOnly && !native) || (c.wineOnly && native)) continue;
        SCOPED_TRACE(c.name);
        // The accented letter is there for the case with LC_ALL=C, which is refused for a name
        // that is not ASCII. The other cases carry it too and have to cope with it.
        const fs::path out = outFolder(std::string(c.name) + " caf\xC3\xA9");
        // An earlier capture is made without any limit first. The failed run that follows must
        // leave it whole, which is what the last checks of the loop look at.
        ASSERT_EQ(capture({"image.png", "--out", out.string(), "--no-pictures"}).exitCode, 0);
        const auto record = tooltest::readBytes(out / "native-result.json");
        // After the script, sh takes the next word as $0 and the rest as "$@". The extra "sh"
        // fills that place; without it the tool's path would be $0 and missing from "$@".
        std::vector<std::string> argv{"/bin/sh", "-c", c.shell, "sh", QBV_CAPTURE_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.insert(argv.end(), {"--out", out.string()});
        if (native) argv.push_back("--native");
        const auto run = tooltest::runTool(argv, work.path());
        // 77 is the exit code the script of the last case uses to say that it cannot be tried on
        // this machine. It is handled before the expectations so that it is reported as not tried
        // and not as a wrong exit.
        if (run.exitCode == 77) {
            std::cout << c.name << ": setpriv or prlimit is missing, or the user nobody may not run "
                      << QBV_CAPTURE_PROGRAM << " from where it is built; not tried\n";
            continue;
        }
        if (std::string(c.name) == "no thread to be had" && ::geteuid() != 0) continue; // a limit root alone can set so
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        for (std::string text : c.says) {
            // The text is the loop's own copy, so putting in the path leaves the table as it is.
            // OUT may occur more than once, so the search repeats until none is left.
            for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out.string());
            EXPECT_NE(run.err.find(text), std::string::npos) << "no " << text << "\n" << describe(run);
        }
        // Checked for the failed runs as well: whether the folder holds the earlier capture or a
        // new one, its files must fit together.
        EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent) << describe(run);
        // The case with the relative TMPDIR succeeds and writes a capture of its own, so the
        // earlier record is asked for only after a failure.
        if (c.exitCode != 0) {
            EXPECT_EQ(tooltest::readBytes(out / "native-result.json"), record);
        }
    }
    // Under Wine other things may lie in the temporary folder, so the test does not demand that it
    // is empty, just that no entry bears the name of the tool's scratch folders.
    for (const auto& entry : fs::directory_iterator(work.path() / "relative")) {
        EXPECT_NE(entry.path().filename().string().rfind("qbv-capture-", 0), 0u) << entry.path() << " is left";
    }
}

// These images are readable but of a kind the module does not take. The tool gives the module's
// own message and number without starting it, and the output folder stays empty.
TEST_P(CaptureTool, GrayscaleAndSixteenBitFilesGetTheModulesAnswerBeforeItRuns) {
    imaging::writePng(work.path() / "gray.png", 8, 8, PngLayout::gray8, tooltest::patternSamples(8, 8, 1));
    auto deep = tooltest::tiffOf(8, 8, PHOTOMETRIC_RGB, 3, tooltest::patternSamples16(8, 8, 3));
    // The samples come from the 16-bit pattern, so the depth in the header has to be raised with
    // them; otherwise the header and the amount of data would not agree.
    deep.bitsPerSample = 16;
    imaging::writeTiff(work.path() / "deep.tif", deep);
    for (const char* image : {"gray.png", "deep.tif"}) {
        const fs::path out = outFolder(std::string("out-") + image);
        const auto run = capture({image, "--out", out.string()});
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        // The module's message first, as it stands, judged before it runs (the line under it is the tool's advice).
        EXPECT_EQ(run.err.rfind("qbv-capture: " + std::string(image) +
                                    ": the module would refuse this: Native capture requires RGB or CMYK 8-bit "
                                    "(result -30904), so it was not run\n",
                                0),
                  0u)
            << image << "\n"
            << run.err;
        EXPECT_TRUE(fs::is_empty(out)) << image;
    }
}

// Makes one good capture, then sends a series of bad command lines and bad files at the same
// folder. After each of them the record's bytes, its time and the list of files must be what they
// were, so the order of the cases does not matter.
TEST_P(CaptureTool, BadInputGetsItsLineNonZeroExitAndLeavesTheEarlierCaptureAsItWas) {
    imaging::writePng(work.path() / "image.png", 6, 5, PngLayout::rgb8, tooltest::patternSamples(6, 5, 3));
    tooltest::writeBytes(work.path() / "notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    // Each kind of image cut short.
    tooltest::writeJpeg(work.path() / "photo.jpg", 40, 30, 3, tooltest::patternSamples(40, 30, 3));
    imaging::writeTiff(work.path() / "scan.tif",
                       tooltest::tiffOf(40, 30, PHOTOMETRIC_RGB, 3, tooltest::patternSamples(40, 30, 3)));
    for (const char* name : {"image.png", "photo.jpg", "scan.tif"}) {
        const auto bytes = tooltest::readBytes(work.path() / name);
        // Half of the bytes keep the start of the file, so the format is still recognised and the
        // failure comes from the missing rest.
        tooltest::writeBytes(work.path() / (std::string("cut-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    const fs::path out = outFolder("out");
    const auto first = capture({"image.png", "--out", out.string()});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const auto record = tooltest::readBytes(out / "native-result.json");
    // The time is kept besides the bytes because a run that rewrote the same record would leave
    // equal bytes. The changed time would give it away.
    const auto recordTime = fs::last_write_time(out / "native-result.json");
    // Directory order is not defined, so the names are sorted before two listings are compared.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();

    // The number of lines on the error stream is part of each case. Two is the default; one is
    // expected where the folder with the earlier capture is not the target or the command line
    // itself is bad, and three where a line of advice comes in between.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
        int lines = 2; // of the error stream: the failure, and that the earlier capture is as it was
    } cases[] = {
        {"unreadable file", {"missing.png", "--out", out.string()}, 1, "cannot read"},
        {"unknown format", {"notes.txt", "--out", out.string()}, 1, "unknown image format"},
        {"region outside the document",
         {"image.png", "--out", out.string(), "--region", "0,0,7,5"},
         1,
         "the module would refuse this: Capture region invalid or too large (result -30904): the region does not lie "
         "inside the 6 x 5 image, so it was not run\n"},
        {"region outside, into the default folder",
         {"image.png", "--region", "-1,0,6,5"},
         1,
         "the module would refuse this: Capture region invalid or too large (result -30904): the region does not lie "
         "inside",
         1},
        {"empty region",
         {"image.png", "--out", out.string(), "--region", "3,3,3,4"},
         1,
         "Capture region invalid or too large (result -30904): the region is empty (right and bottom are "
         "exclusive), so it was not run\n"},
        {"output folder below a file",
         {"image.png", "--out", (out / "native-result.json" / "inner").string()},
         1,
         ": Not a directory",
         1},
        {"output folder that is a file",
         {"image.png", "--out", (out / "native-result.json").string()},
         1,
         "is a file, not a folder",
         1},
        {"the image inside the folder, under a capture's name",
         {(out / "source.png").string(), "--out", out.string()},
         1,
         "/source.png, which this capture replaces: copy it out of the folder first, or give another --out\n"},
        {"PNG cut short",
         {"cut-image.png", "--out", out.string()},
         1,
         "qbv-capture: the PNG file cut-image.png is damaged or truncated\n"},
        {"JPEG cut short",
         {"cut-photo.jpg", "--out", out.string()},
         1,
         "qbv-capture: the JPEG file cut-photo.jpg is damaged or truncated\n"},
        {"TIFF cut short",
         {"cut-scan.tif", "--out", out.string()},
         1,
         "qbv-capture: the TIFF file cut-scan.tif is damaged or truncated\n"},
        {"selection wanted without a mask",
         {"image.png", "--out", out.string(), "--selection"},
         1,
         "the module would refuse this: Selection port unavailable (result -30904), so it was not run",
         3},
        {"region that is not four numbers",
         {"image.png", "--out", out.string(), "--region", "1,2,3"},
         2,
         "not four numbers",
         1},
        {"unknown option", {"image.png", "--colour", "blue"}, 2, "unknown option --colour", 1},
    };
    for (const auto& c : cases) {
        const auto run = capture(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << describe(run);
        // Every message ends in a newline, so counting newlines counts lines. A message given
        // twice, or a stray one from a library, fails here even when the expected text is present.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << c.name << "\n" << describe(run);
        // The sentence about the earlier capture is looked for when the run failed with exit 1 and
        // its --out, here always the second argument with the folder as the third, is the folder
        // that holds one.
        if (c.lines > 1 && c.exitCode == 1 && c.arguments.size() > 2 && c.arguments[2] == out.string()) {
            EXPECT_NE(run.err.find("\nqbv-capture: the earlier capture in " + out.string() + " is as it was\n"),
                      std::string::npos)
                << c.name << "\n"
                << describe(run);
        }
        EXPECT_EQ(tooltest::readBytes(out / "native-result.json"), record) << c.name;
        EXPECT_EQ(fs::last_write_time(out / "native-result.json"), recordTime) << c.name;
        EXPECT_EQ(listing(), before) << c.name;
    }
    EXPECT_FALSE(fs::exists(work.path() / "nowhere"));
    // Some of the cases name no --out and so would use the default folder. They fail before there
    // is anything to store, and must not have made it.
    EXPECT_FALSE(fs::exists(work.path() / "captures")) << "a failed run left a capture folder behind";
}

// `text` with every run of white space made one space, as --help wraps and pads it.
std::string oneLine(const std::string& text) {
    // Reading by words drops white space of every kind and length, at the ends too: "a\n    b "
    // becomes "a b". Both sides of a comparison have to go through this, or a wrapped line would
    // not match the text from the table.
    std::istringstream words(text);
    std::string joined;
    for (std::string word; words >> word;) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// Every option of the parser's table is listed by --help with its help text,
// and has its row in the README's table of options.
TEST_F(CaptureToolFixture, EveryOptionOfTheTableIsInHelpAndInTheReadme) {
    // Walks through the parser's own table, so an option added there fails this test until it has
    // a help text and a row in the README. The native way is used since --help needs no host
    // program.
    const auto run = capture(true, {"--help"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const std::string help = oneLine(run.out);
    std::ifstream readmeFile(QBV_TOOLS_README);
    ASSERT_TRUE(readmeFile) << QBV_TOOLS_README;
    std::vector<std::string> readmeLines;
    for (std::string line; std::getline(readmeFile, line);) readmeLines.push_back(line);
    // Expectations and not assertions inside the loop, so one run names all the options that are
    // missing somewhere.
    for (const capturetool::OptionEntry& entry : capturetool::captureOptionTable()) {
        const std::string name = entry.name;
        // An option without help text is reported and passed over: the search below would have
        // nothing to look for, and a null pointer must not reach the string.
        if (entry.help == nullptr || *entry.help == '\0') {
            ADD_FAILURE() << name << " has no help text";
            continue;
        }
        // The label is built by the function shared with the tools, from name, alias and argument.
        // It is searched together with the help text, so a text that stands beside another option
        // does not count.
        const std::string label = toolcommon::optionLabel(entry.name, entry.alias, entry.argument);
        EXPECT_NE(help.find(oneLine(label + " " + entry.help)), std::string::npos)
            << label << " and its help text are not in --help:\n"
            << run.out;
        // The README's row: | `NAME ARG` | ..., a '|' of the argument escaped.
        std::string row = "| `" + name;
        // A null argument means that the option takes no value, and the row then has the name
        // alone between the backticks.
        if (entry.argument != nullptr) {
            row += ' ';
            // A bare '|' would end the cell of the Markdown table, so the README writes it with a
            // backslash: an argument a|b stands there as a\|b.
            for (const char* c = entry.argument; *c != '\0'; ++c)
                row += *c == '|' ? std::string("\\|") : std::string(1, *c);
        }
        // The closing backtick makes the name or argument end there, so an option is not taken as
        // documented because a longer one starts with the same letters. The rest of the row is not
        // compared.
        row += '`';
        EXPECT_TRUE(std::any_of(readmeLines.begin(), readmeLines.end(),
                                [&](const std::string& line) { return line.starts_with(row); }))
            << "no row " << row << " in " << QBV_TOOLS_README;
    }
}

// The catalogue of endings is the one source of --help's exit lines and of
// the README's table, row for row in its order; and the endings that are no
// run exit with the catalogue's codes.
TEST_F(CaptureToolFixture, EveryEndingOfTheCatalogueIsInHelpAndInTheReadme) {
    // Help, a bad command line and the version are endings in which nothing is captured. Their
    // exit codes are taken from the catalogue and not written out, so the test compares the
    // program with its own table.
    const auto help = capture(true, {"--help"});
    EXPECT_EQ(help.exitCode, capturetool::endingEntry(capturetool::RunEnding::helpShown).exitCode);
    EXPECT_NE(help.out.find(capturetool::describeExitCodes()), std::string::npos) << help.out;
    const auto bad = capture(true, {"--colour", "blue"});
    EXPECT_EQ(bad.exitCode, capturetool::endingEntry(capturetool::RunEnding::badCommandLine).exitCode);
    const auto version = tooltest::runTool({QBV_CAPTURE_PROGRAM, "--version"}, work.path());
    EXPECT_EQ(version.exitCode, capturetool::endingEntry(capturetool::RunEnding::versionShown).exitCode);

    std::ifstream readmeFile(QBV_TOOLS_README);
    ASSERT_TRUE(readmeFile) << QBV_TOOLS_README;
    std::vector<std::string> table;
    // The table is found by its exact heading. From there rows starting with "| " are collected,
    // the line of dashes is passed over, and the first other line ends it, so a later table of the
    // README is not mixed in. A changed heading leaves the list empty and fails the comparison.
    bool inTable = false;
    for (std::string line; std::getline(readmeFile, line);) {
        if (line == "| Exit | Name (`--json`) | Ending | What is left in OUT |") {
            inTable = true;
        } else if (inTable && line.rfind("| ", 0) == 0) {
            table.push_back(line);
        } else if (inTable && line.rfind("|---", 0) != 0) {
            break;
        }
    }
    std::vector<std::string> rows;
    // The catalogue writes its own rows, so a changed ending is put right in the README by copying
    // the text this produces.
    for (const auto& entry : capturetool::runEndings()) rows.push_back(capturetool::readmeRow(entry));
    // Comparing the whole lists covers missing rows, extra rows and their order at once.
    EXPECT_EQ(table, rows) << "the table of endings in " << QBV_TOOLS_README << " is not the catalogue's";
}

// The lines of a run's error stream.
std::vector<std::string> errorLines(const tooltest::ToolRun& run) {
    // getline drops the newline and gives no empty line after the last one, so the size of the
    // result is the number of messages.
    std::vector<std::string> lines;
    std::istringstream stream(run.err);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Each kind of refusal gets exactly two lines: what the module says, then the cause with a way
// out. Some are judged before the module runs and others come from its run, and the first line
// tells the two apart.
TEST_P(CaptureTool, RefusalsGetALineOfCauseAndRemedyUnderTheModulesMessage) {
    const auto cmykProfile = tooltest::cmykProfileBytes();
    // Writes a CMYK image of 8 x 6 whose depth and profile the caller picks. The samples have to
    // match the depth, so the 16-bit pattern is used for any depth other than 8.
    const auto writeCmyk = [&](const char* name, std::uint16_t bits, std::vector<std::uint8_t> icc) {
        auto tiff =
            tooltest::tiffOf(8, 6, PHOTOMETRIC_SEPARATED, 4,
                             bits == 8 ? tooltest::patternSamples(8, 6, 4) : tooltest::patternSamples16(8, 6, 4));
        tiff.bitsPerSample = bits;
        tiff.icc = std::move(icc);
        imaging::writeTiff(work.path() / name, tiff);
    };
    // The image is CMYK but the profile describes RGB, so the profile can be read and the failure
    // comes later, when the transform is made.
    writeCmyk("rgb-profile.tif", 8, tooltest::readBytes(tooltest::wineSrgbProfile()));
    // 100 bytes are less than the 128 of a profile's header, so not even the size it states may be
    // relied on. The next file has 1,000 bytes: its header is whole and states the full size,
    // which the advice can then quote against the 1,000.
    writeCmyk("short-profile.tif", 8, {cmykProfile.begin(), cmykProfile.begin() + 100});
    writeCmyk("cut-profile.tif", 8, {cmykProfile.begin(), cmykProfile.begin() + 1000});
    writeCmyk("deep-cmyk.tif", 16, {});
    imaging::writePng(work.path() / "plain.png", 8, 6, PngLayout::rgb8, tooltest::patternSamples(8, 6, 3));
    imaging::writePng(work.path() / "gray.png", 8, 6, PngLayout::gray8, tooltest::patternSamples(8, 6, 1));
    // Two samples a pixel, gray and transparency. The suggested command must then keep the
    // transparency, which is why its type differs from the one for plain gray.
    auto grayAlpha = tooltest::tiffOf(8, 6, PHOTOMETRIC_MINISBLACK, 2, tooltest::patternSamples(8, 6, 2));
    grayAlpha.extraSamples = 1;
    imaging::writeTiff(work.path() / "gray-alpha.tif", grayAlpha);
    auto deep = tooltest::tiffOf(8, 6, PHOTOMETRIC_RGB, 3, tooltest::patternSamples16(8, 6, 3));
    deep.bitsPerSample = 16;
    imaging::writeTiff(work.path() / "deep.tif", deep);

    // Parts shared by several pieces of advice. The remedy for profiles stops after "convert ",
    // and two cases end with it: there the file names that follow in the message are not compared.
    const std::string depthRule = "; the module takes RGB or CMYK at 8 bits a channel (with or without transparency): ";
    const std::string profileRemedy = ": embed the CMYK profile it was made for, for example `convert ";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message; // the module's, as it stands; empty: one of the profile messages
        std::string advice;
        bool judged = false; // before the module runs, by its own rules
    } cases[] = {
        {"CMYK with an RGB profile",
         {"rgb-profile.tif"},
         "Cannot create CMYK to sRGB transform",
         "the image is CMYK, but its embedded ICC profile is a \"RGB \" profile, not a CMYK one" + profileRemedy +
             "rgb-profile.tif +profile icc -profile cmyk-profile.icc rgb-profile-cmyk.tif` (ImageMagick), or leave "
             "the profile out (`+profile icc` alone) to have the host convert it"},
        {"CMYK with a profile shorter than its header",
         {"short-profile.tif"},
         "",
         "the image's embedded ICC profile is 100 bytes, too short to be read (a profile's header alone is 128 "
         "bytes)" +
             profileRemedy},
        {"CMYK with a profile cut short",
         {"cut-profile.tif"},
         "",
         "the image's embedded ICC profile says it is " + std::to_string(cmykProfile.size()) +
             " bytes, but only 1000 are there: it is cut short" + profileRemedy},
        {"selection without a mask",
         {"plain.png", "--selection"},
         "Selection port unavailable",
         "the image has no selection: give one with --mask FILE (an 8-bit grayscale image of the same size, 255 "
         "selected), or capture without it (--no-selection)",
         true},
        {"gray",
         {"gray.png"},
         "Native capture requires RGB or CMYK 8-bit",
         "the image is 8-bit grayscale" + depthRule +
             "convert it to 8-bit RGB, for example `convert gray.png -depth 8 -type TrueColor gray-rgb8.png` "
             "(ImageMagick)",
         true},
        {"gray with alpha",
         {"gray-alpha.tif"},
         "Native capture requires RGB or CMYK 8-bit",
         "the image is 8-bit grayscale with transparency" + depthRule +
             "convert it to 8-bit RGB, for example `convert gray-alpha.tif -depth 8 -type TrueColorAlpha "
             "gray-alpha-rgb8.tif` (ImageMagick)",
         true},
        {"16-bit RGB",
         {"deep.tif"},
         "Native capture requires RGB or CMYK 8-bit",
         "the image is 16-bit RGB" + depthRule +
             "convert it to 8-bit RGB, for example `convert deep.tif -depth 8 -type TrueColor deep-rgb8.tif` "
             "(ImageMagick)",
         true},
        {"16-bit CMYK",
         {"deep-cmyk.tif"},
         "Native capture requires RGB or CMYK 8-bit",
         "the image is 16-bit CMYK" + depthRule +
             "convert it to 8 bits, for example `convert deep-cmyk.tif -depth 8 deep-cmyk-8bit.tif` (ImageMagick)",
         true},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so there is no earlier capture to speak of and the output
        // has no third line about one.
        const fs::path out = outFolder(std::string("out-") + c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", out.string()});
        const auto run = capture(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
        const auto lines = errorLines(run);
        // Asserted, since both lines are taken by index below.
        ASSERT_EQ(lines.size(), 2u) << c.name << "\n" << describe(run);
        // The module's message first, untouched; one of the profile messages where the two ways differ.
        // The image is named first, as a batch's log needs it.
        const std::string named = "qbv-capture: " + c.arguments.front() + ": ";
        const std::string failed = named + "the module failed: ";
        // Three forms are possible: judged beforehand, failed with one known message, or failed
        // with either of two. The last is for broken profiles, which one colour library may refuse
        // on opening and another on making the transform.
        if (c.judged) {
            EXPECT_EQ(lines[0], named + "the module would refuse this: " + std::string(c.message) +
                                    " (result -30904), so it was not run")
                << c.name;
        } else if (*c.message != '\0') {
            EXPECT_EQ(lines[0], failed + c.message + " (result -30904)") << c.name;
        } else {
            EXPECT_TRUE(lines[0] == failed + "Cannot open document CMYK profile (result -30904)" ||
                        lines[0] == failed + "Cannot create CMYK to sRGB transform (result -30904)")
                << c.name << ": " << lines[0];
        }
        // Compared as a prefix, because some of the expected texts leave the end of the suggested
        // command open.
        EXPECT_EQ(lines[1].rfind("qbv-capture: " + c.advice, 0), 0u) << c.name << "\n" << lines[1];
        EXPECT_TRUE(fs::is_empty(out)) << c.name;
    }
}

// A TIFF of `pages` RGB pages of 8 x 6, page p filled with 40 * (p + 1).
void writePagedTiff(const fs::path& path, int pages) {
    // Uses libtiff directly to get several pages into one file. The assertions return from this
    // helper and not from the test that called it, so after a failure here the test goes on and
    // fails on the missing or cut file.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (int page = 0; page < pages; ++page) {
        // A page's fields belong to that page alone, so they are all set again for each one.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 6);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // As many rows to a strip as the page has, so the whole page of 8 * 6 * 3 = 144 bytes is
        // written as strip 0.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 6);
        // Every page has a value of its own: 40, 80 and 120 for three pages. A capture of the
        // wrong page is seen from any of its pixels.
        std::vector<std::uint8_t> samples(8 * 6 * 3, static_cast<std::uint8_t>(40 * (page + 1)));
        ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, samples.data(), static_cast<tmsize_t>(samples.size())), 0);
        // Ends the page and begins the next. Without it all rounds of the loop would write into
        // the same page.
        ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
}

TEST_P(CaptureTool, MultiPageTiffSaysWhichPageWasCaptured) {
    // One page is the control: it must be captured without any note, while two and three pages
    // must be told.
    for (const int pages : {1, 2, 3}) {
        const std::string name = std::to_string(pages) + "-pages.tif";
        writePagedTiff(work.path() / name, pages);
        const fs::path out = outFolder("out-" + name);
        const auto run = capture({name, "--out", out.string()});
        ASSERT_EQ(run.exitCode, 0) << name << "\n" << describe(run);
        // The first page's pixels, whatever follows it.
        std::vector<std::uint8_t> first(8 * 6 * 4, 40);
        // The image has no transparency, so the expected pixels are 40, 40, 40 with alpha 255.
        for (std::size_t p = 3; p < first.size(); p += 4) first[p] = 255;
        EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), first) << name;
        // Said without --verbose: the line before the last.
        const std::string note = "note: page 1 of " + std::to_string(pages) + " captured\n";
        EXPECT_EQ(run.out.rfind(note, 0) == 0, pages > 1) << name << "\n" << run.out;
        // With several pages both searches give 0, and with one page both give npos. So the note
        // stands at the very start, and for a single page the word occurs nowhere.
        EXPECT_EQ(run.out.find("note:"), run.out.rfind(note, 0)) << name << "\n" << run.out;
    }
}

// What the folder of an earlier capture held, by the names a capture uses.
void writeEarlierCapture(const fs::path& out) {
    // Only the names matter here: the contents are filler of 100 bytes, unlike the size of any
    // file the tests then capture, so a file that was left in place is easily told from a new one.
    for (const char* name : {"source.rgba", "selection.mask", "native-result.json", "capture-manifest.json",
                             "source.png", "selection.png", "host-program.log"}) {
        tooltest::writeBytes(out / name, std::vector<std::uint8_t>(100, 'e'));
    }
    // Strips belong to an earlier, larger capture. A new one without strips has to remove them
    // too, or the folder would mix two captures.
    for (const char* strip : {"0001", "0002", "0003"}) {
        fs::create_directories(out / "strips" / strip);
        for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
            tooltest::writeBytes(out / "strips" / strip / name, std::vector<std::uint8_t>(10, 's'));
        }
    }
}

// The names in a folder and below it, the manifest aside (the tool may write one).
std::vector<std::string> captureListing(const fs::path& folder) {
    // Goes down into the strips and lists folders as well as files, so an emptied strips folder
    // that was left behind shows up. Names are relative to the folder, which lets them be compared
    // with a fixed list.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (name != "capture-manifest.json") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first half puts a small capture over a full set of old files, the second puts something
// foreign among them. What a capture could have written is replaced whole; anything else stops the
// run before it changes the folder.
TEST_P(CaptureTool, EarlierCaptureInTheFolderIsReplacedWhole) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const fs::path out = outFolder("out");
    writeEarlierCapture(out);
    const auto run = capture({"image.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // Five names are left of the old set: the log and the strips with all they held are gone.
    EXPECT_EQ(captureListing(out), (std::vector<std::string>{"native-result.json", "selection.mask", "selection.png",
                                                             "source.png", "source.rgba"}));
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba").size(), 48u);
    expectPicturesMatchRawFiles(out);

    // Something by a capture's name that no capture wrote: refused before anything starts.
    fs::create_directories(out / "strips" / "0001");
    tooltest::writeBytes(out / "strips" / "0001" / "notes.txt", {'m', 'i', 'n', 'e'});
    const auto before = captureListing(out);
    const auto refused = capture({"image.png", "--out", out.string()});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    // The whole error stream is compared, so this one line, which names the file in the way, is
    // all that may be said.
    EXPECT_EQ(refused.err, "qbv-capture: " + (out / "strips" / "0001").string() +
                               " holds notes.txt (a file), which no capture writes, so this run would not replace "
                               "that strip folder: move it away, or give another --out\n");
    EXPECT_EQ(captureListing(out), before);
}

// The test process plays the first capture by locking the folder. A run without --wait must give
// up at once, and a run with it must say so, wait and then finish.
TEST_P(CaptureTool, SecondRunIntoTheFolderIsRefusedNamingTheFirstOrWaitsForItWithWait) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const fs::path out = outFolder("out");
    // This test holds the lock as a running capture does.
    const int held = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock is on the folder itself, so no lock file appears in it. It lasts as long as any
    // copy of this descriptor is open; O_CLOEXEC keeps the tools started below from inheriting
    // one, which would hold the lock after this test has closed its own.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto refused = capture({"image.png", "--out", out.string()});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    // The holder named must be this test's process, which shows that the tool finds out who has
    // the lock and does not guess.
    EXPECT_EQ(refused.err.rfind("qbv-capture: another capture into " + out.string() + " is running: pid " +
                                    std::to_string(::getpid()) + " (",
                                0),
              0u)
        << describe(refused);
    // Just the century is compared, as the time of the start varies.
    EXPECT_NE(refused.err.find("), started 20"), std::string::npos) << describe(refused);
    EXPECT_NE(refused.err.find("; wait for it with --wait, or give another --out\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out));

    // The lock is let go once the second run says it waits for it.
    std::vector<std::string> argv{QBV_CAPTURE_PROGRAM};
    if (GetParam() == Path::native) argv.push_back("--native");
    argv.insert(argv.end(), {"image.png", "--out", out.string(), "--wait"});
    // Started without waiting for its end, because the tool cannot finish until this test lets go
    // of the lock.
    tooltest::StartedTool second(argv, work.path());
    // The result is kept and checked after the lock is closed, so that a tool that never spoke
    // does not leave the test with the lock still held.
    const bool saidWaiting = second.waitFor("waiting:", {}, std::chrono::seconds(120));
    ::close(held);
    ASSERT_TRUE(saidWaiting) << second.outputSoFar() << second.errorsSoFar();
    const auto waited = second.finish();
    ASSERT_EQ(waited.exitCode, 0) << describe(waited);
    EXPECT_EQ(
        waited.out.rfind("waiting: for the capture into this folder of pid " + std::to_string(::getpid()) + " (", 0),
        0u)
        << describe(waited);
    EXPECT_NE(waited.out.find("), started 20"), std::string::npos) << describe(waited);
    EXPECT_EQ(captureListing(out), (std::vector<std::string>{"native-result.json", "selection.mask", "selection.png",
                                                             "source.png", "source.rgba"}))
        << "the lock leaves nothing in the folder";
}

// Two captures of different images into one folder at once, with --wait:
// one after the other, and the folder holds the one that ran last, whole.
TEST_P(CaptureTool, TwoRunsAtOnceWithWaitLeaveOneWholeCapture) {
    // The two images differ in size so that the folder shows whose capture it is: 4 * 3 * 4 = 48
    // bytes of pixels against 40 * 30 * 4 = 4,800.
    imaging::writePng(work.path() / "small.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    imaging::writePng(work.path() / "large.png", 40, 30, PngLayout::rgb8, tooltest::patternSamples(40, 30, 3, 7));
    const fs::path out = outFolder("out");
    tooltest::ToolRun small;
    tooltest::ToolRun large;
    // Each thread writes a result of its own, and both are read after the joins, so they need no
    // lock between them. Which run gets the folder first is left open on purpose.
    std::thread first([&] { small = capture({"small.png", "--out", out.string(), "--wait"}); });
    std::thread second([&] { large = capture({"large.png", "--out", out.string(), "--wait"}); });
    first.join();
    second.join();
    ASSERT_EQ(small.exitCode, 0) << describe(small);
    ASSERT_EQ(large.exitCode, 0) << describe(large);
    // The one that waited ran last; when neither did, they did not overlap and either may have.
    const bool smallLast = small.out.rfind("waiting:", 0) == 0;
    const bool largeLast = large.out.rfind("waiting:", 0) == 0;
    // One of the two has to find the folder free; if both had waited, neither was there to be
    // waited for.
    EXPECT_FALSE(smallLast && largeLast) << describe(small) << describe(large);
    const auto rgba = tooltest::readBytes(out / "source.rgba");
    const auto record = tooltest::readBytes(out / "native-result.json");
    const std::string text(record.begin(), record.end());
    // The size tells which run was last, and the one that was first cannot have waited. The record
    // must be of the same image as the pixels, or the folder would be a mixture of both.
    if (rgba.size() == 48) {
        EXPECT_FALSE(largeLast);
        EXPECT_EQ(text, "{\"ok\":true,\"width\":4,\"height\":3,\"protocol\":1}");
    } else {
        EXPECT_FALSE(smallLast);
        EXPECT_EQ(rgba.size(), 4u * 40 * 30);
        EXPECT_EQ(text, "{\"ok\":true,\"width\":40,\"height\":30,\"protocol\":1}");
    }
    expectPicturesMatchRawFiles(out);
}

// Three small file systems each lack something else: permission to write, bytes and inodes. The
// tool has to find this out before the module runs and leave the folder empty; a fourth part
// repeats it with a folder of another user.
TEST_P(CaptureTool, FolderThatCannotTakeTheCaptureIsRefusedWithTheSystemsTextBeforeTheModuleRuns) {
    // The raw files take 512 * 512 * 4 = 1,048,576 bytes and the mask 262,144, together 1,310,720.
    // The tool asks for 1,314,816, which is more than the file system of 1 MB can give.
    imaging::writePng(work.path() / "image.png", 512, 512, PngLayout::rgb8, tooltest::patternSamples(512, 512, 3));
    const TmpfsMount readOnly("ro");
    // Mounting needs rights that not every machine gives, so the test is skipped with the reason
    // when the first mount fails.
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.why();
    const TmpfsMount small("size=1m");
    // The root folder of the file system uses one of the four inodes, which leaves the 3 that the
    // message names.
    const TmpfsMount noInodes("size=64m,nr_inodes=4");
    const struct {
        const char* name;
        // A reference, since the mounts have to stay until the loop is through with them.
        const TmpfsMount& mount;
        std::string says;
    } cases[] = {
        {"read-only", readOnly,
         "qbv-capture: the output folder " + readOnly.path().string() + " cannot be written: Read-only file system\n"},
        {"too small", small,
         "qbv-capture: the output folder " + small.path().string() +
             " has 1,048,576 bytes free, and the capture's files need 1,314,816 (1.3 MB): No space left on device; "
             "free some room there, or give another --out\n"},
        {"no inodes", noInodes,
         "qbv-capture: the output folder " + noInodes.path().string() +
             " has 3 free inodes (entries for files), and the capture makes 6: No space left on device; free some "
             "there, or give another --out\n"},
    };
    for (const auto& c : cases) {
        const auto run = capture({"image.png", "--out", c.mount.path().string()});
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
        EXPECT_EQ(run.err, c.says) << c.name;
        EXPECT_TRUE(fs::is_empty(c.mount.path())) << c.name;
    }

    // A folder this user may not write into: the tool run as another user.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        // A skip at this point concerns the last part alone: the three cases above have been run,
        // and their failures would still count.
        GTEST_SKIP() << "not root, or no setpriv: the folder another user may not write into is not tried";
    }
    // Root may reach places another user may not. Trying test -x as that user first keeps an
    // unreachable build folder from looking like a wrong answer of the tool.
    if (tooltest::runTool({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/test",
                           "-x", QBV_CAPTURE_PROGRAM},
                          work.path())
            .exitCode != 0) {
        GTEST_SKIP() << "the user nobody may not run " << QBV_CAPTURE_PROGRAM
                     << " from where it is built: the folder another user may not write into is not tried";
    }
    const fs::path theirs = outFolder("theirs");
    // Everyone may read and enter the folder, but its owner alone may write, so the refusal has to
    // come from writing and not from reaching it.
    fs::permissions(theirs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // setpriv changes to user and group 65534 without further groups and then runs the tool in its
    // place, so the exit code is the tool's.
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  QBV_CAPTURE_PROGRAM};
    if (GetParam() == Path::native) argv.push_back("--native");
    for (const char* argument : {"image.png", "--out"}) argv.push_back(argument);
    argv.push_back(theirs.string());
    const auto run = tooltest::runTool(argv, work.path());
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(run.err, "qbv-capture: the output folder " + theirs.string() + " cannot be written: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(theirs));
}

// A disk that fills while the run goes (held before the host program, then
// let go on through a FIFO once the file system is full): the module cannot
// write its files, and the earlier capture on that disk is as it was.
TEST_P(CaptureTool, DiskThatFillsDuringTheRunLeavesTheEarlierCaptureAsItWas) {
    const TmpfsMount disk("size=2m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    imaging::writePng(work.path() / "small.png", 6, 4, PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
    imaging::writePng(work.path() / "image.png", 300, 300, PngLayout::rgb8, tooltest::patternSamples(300, 300, 3));
    const fs::path out = disk.path() / "out";
    fs::create_directories(out);
    // The earlier capture is made on the disk that is going to fill up, and its bytes and names
    // are kept for the comparison at the end.
    ASSERT_EQ(capture({"small.png", "--out", out.string()}).exitCode, 0);
    const auto before = tooltest::readBytes(out / "source.rgba");
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out)) names.push_back(entry.path().string());
    const fs::path resume = work.path() / "resume";
    // A FIFO as the starting signal: the tool, stopped before the host program, goes on when
    // something comes through it.
    ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
    std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, "image.png", "--out", out.string()};
    if (GetParam() == Path::native) argv.push_back("--native");
    // The two variables are given to this one tool and not set in the test's own process, so no
    // other run is held.
    tooltest::StartedTool tool(argv, work.path(),
                               {"QBV_CAPTURE_HOLD=host and module", "QBV_CAPTURE_RESUME=" + resume.string()});
    // The disk may be filled only from here on. Done earlier, the tool's own check of the free
    // room would refuse the run, and the module would never meet the full disk.
    ASSERT_TRUE(tool.waitFor("qbv-capture: held at host and module", {}, std::chrono::seconds(120)))
        << tool.errorsSoFar();
    {
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        const std::vector<char> block(65536, 'f');
        // Writes blocks of 64 KiB until one fails, which is the sign that the disk is full; the
        // loop needs no body. The braces around it close the file before the tool goes on.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Opening a FIFO for writing waits for its reader, so the byte cannot be lost; the temporary
    // stream then closes it at once.
    std::ofstream(resume) << 'r';
    const auto run = tool.finish();
    // Removed after the tool has ended, so there was no room at any time while the module wrote.
    fs::remove(disk.path() / "filler");
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_NE(run.err.find("the module failed: "), std::string::npos) << describe(run);
    EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << describe(run);
    EXPECT_NE(run.err.find("\nqbv-capture: the earlier capture in " + out.string() + " is as it was\n"),
              std::string::npos)
        << describe(run);
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(out)) after.push_back(entry.path().string());
    EXPECT_EQ(after, names);
    // The names could be the same with new contents, so the pixels are compared too, and the check
    // of the folder after them takes in the remaining files.
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), before);
    EXPECT_TRUE(verify::verifyCaptureFolder(out).consistent);
}

// The document file needs room in the temporary folder, and it is checked there as in the output
// folder: once for bytes, once for inodes. The second half leaves a scratch folder as a killed run
// does and expects the next run to clear it away.
TEST_P(CaptureTool, TmpdirWithoutRoomForTheDocumentNamesItsCauseAndKilledRunsScratchGoes) {
    imaging::writePng(work.path() / "image.png", 512, 512, PngLayout::rgba8, tooltest::patternSamples(512, 512, 4));
    // 1 MB is 1,048,576 bytes, just 64 short of the 1,048,640 the document file needs.
    const TmpfsMount full("size=1m");
    if (!full.mounted()) GTEST_SKIP() << full.why();
    // Of the three inodes the root folder has one, so the message speaks of 2.
    const TmpfsMount noInodes("size=64m,nr_inodes=3");
    const struct {
        const char* name;
        const TmpfsMount& mount;
        std::string says;
    } cases[] = {
        {"full", full,
         "qbv-capture: image.png: no folder has room for the document file of 1.0 MB (1,048,640 bytes, and 1.0 MB for "
         "the host "
         "program's streams): TMPDIR=" +
             full.path().string() +
             " lacks 1,048,640 bytes: 1.0 MB free, No space left on device; free room there, or set TMPDIR to a "
             "folder with room\n"},
        {"no inodes", noInodes,
         "qbv-capture: image.png: no folder has room for the document file of 1.0 MB (1,048,640 bytes, and 1.0 MB for "
         "the host "
         "program's streams): TMPDIR=" +
             noInodes.path().string() +
             " has 2 free inodes (entries for files), too few: No space left on device; free room there, or set "
             "TMPDIR to a folder with room\n"},
    };
    // TMPDIR for the tool alone: the test's own temporary files stay where they are.
    const auto captureWithTmpdir = [&](const fs::path& tmpdir, const std::vector<std::string>& arguments) {
        // env sets the variable and is then replaced by the tool. Setting it in the test's process
        // would move the test's own temporary files as well.
        std::vector<std::string> argv{"/usr/bin/env", "TMPDIR=" + tmpdir.string(), QBV_CAPTURE_PROGRAM};
        if (GetParam() == Path::native) argv.push_back("--native");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    };
    const fs::path out = outFolder("out");
    for (const auto& c : cases) {
        const auto run = captureWithTmpdir(c.mount.path(), {"image.png", "--out", out.string()});
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
        EXPECT_EQ(run.err, c.says) << c.name;
        EXPECT_TRUE(fs::is_empty(out)) << c.name;
    }

    // The scratch folder of a run killed with SIGKILL: its lock is free, so the next run removes it.
    const fs::path scratch = outFolder("scratch");
    const fs::path killed = scratch / "qbv-capture-killed";
    fs::create_directories(killed);
    fs::permissions(killed, fs::perms::owner_all); // as mkdtemp makes it
    // An empty lock file that no process holds locked is what tells a run that is gone from one
    // still at work.
    tooltest::writeBytes(killed / "run.lock", {});
    tooltest::writeBytes(killed / "document.qbvdoc", std::vector<std::uint8_t>(1000, 'd'));
    const auto run = captureWithTmpdir(scratch, {"image.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // The removal is reported on the output without --verbose being asked for, by the full path of
    // the folder.
    EXPECT_NE(run.out.find("swept: the scratch folder of a run that is gone: " + killed.string() + "\n"),
              std::string::npos)
        << describe(run);
    for (const auto& entry : fs::directory_iterator(scratch)) {
        // Wine keeps its server's folder in TMPDIR; the tool's own went with its run.
        EXPECT_NE(entry.path().filename().string().rfind("qbv-capture-", 0), 0u) << entry.path();
    }
}

// OUT's room is judged before the document file is written, and again
// after it, when the document file took room of OUT's own file system: a
// run refused either time has run no module and leaves no scratch folder.
TEST_P(CaptureTool, OutputFolderWithoutRoomIsRefusedBeforeTheDocumentFileOrAfterItBeforeTheModule) {
    // 512 x 512 RGBA: a document file of 1,048,640 bytes; the capture's files need 1,314,816.
    imaging::writePng(work.path() / "image.png", 512, 512, PngLayout::rgba8, tooltest::patternSamples(512, 512, 4));
    // Too small for the capture from the start, so the first of the two checks refuses it.
    const TmpfsMount small("size=1m");
    if (!small.mounted()) GTEST_SKIP() << small.why();
    // Room for the capture, and for the document file beside its slack, but not for both.
    const TmpfsMount shared("size=2200k");
    // On the ordinary disk and with room, so that in the first case the output folder is the one
    // thing that can be wrong.
    const fs::path tmpdir = outFolder("tmpdir");
    fs::create_directories(shared.path() / "out");
    fs::create_directories(shared.path() / "tmpdir");
    // The column documentWritten says at which of the two checks the run is refused. In the second
    // case both folders share 2,200 KiB = 2,252,800 bytes: enough for the 1,314,816 at first, but
    // with the document's 1,048,640 gone at most 1,204,160 are left.
    const struct {
        const char* name;
        fs::path out;
        fs::path tmpdir;
        bool documentWritten;
    } cases[] = {
        {"no room before the document file", small.path(), tmpdir, false},
        {"the document file takes OUT's room", shared.path() / "out", shared.path() / "tmpdir", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"/usr/bin/env", "TMPDIR=" + c.tmpdir.string(), QBV_CAPTURE_PROGRAM};
        if (GetParam() == Path::native) argv.push_back("--native");
        argv.insert(argv.end(), {"image.png", "--out", c.out.string(), "--verbose"});
        const auto run = tooltest::runTool(argv, work.path());
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        // The number of free bytes depends on how the file system counts its own needs, so the
        // text is compared before and after it.
        EXPECT_EQ(run.err.rfind("qbv-capture: the output folder " + c.out.string() + " has ", 0), 0u) << describe(run);
        EXPECT_NE(run.err.find(" bytes free, and the capture's files need 1,314,816 (1.3 MB): No space left on device"),
                  std::string::npos)
            << describe(run);
        // The verbose lines show how far the run came: the lines on the folder and the document's
        // time appear exactly when the document file was written. The host's line must be missing
        // in both cases.
        EXPECT_EQ(run.out.find("\nfolder:") != std::string::npos, c.documentWritten) << describe(run);
        EXPECT_EQ(run.out.find("\ntime document:") != std::string::npos, c.documentWritten) << describe(run);
        EXPECT_EQ(run.out.find("\ntime host"), std::string::npos) << describe(run);
        EXPECT_TRUE(fs::is_empty(c.out)) << "the module ran, or a build folder is left";
        for (const auto& entry : fs::directory_iterator(c.tmpdir)) {
            // Wine keeps its server's folder in TMPDIR; the tool's own went with its run.
            EXPECT_NE(entry.path().filename().string().rfind("qbv-capture-", 0), 0u) << entry.path();
        }
    }
}

// Names Windows does not give as they are: under Wine refused with the rule
// before anything starts; natively (no Windows names) captured.
TEST_P(CaptureTool, OutputFolderWindowsCannotNameIsRefusedUnderWineWithTheRule) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    // Windows drops a final dot, so a run into "x." could end up in this folder. It is filled
    // beforehand, and after every case its listing must be unchanged.
    const fs::path plain = outFolder("x");
    writeEarlierCapture(plain);
    const auto plainBefore = captureListing(plain);
    const struct {
        const char* name;
        const char* says;
        // True for the name with a byte that is not UTF-8, since that rule is the module's own and
        // not one of Windows. All the other names are good natively.
        bool nativeToo = false; // the module refuses it in both builds
    } cases[] = {
        {"x.", "the name \"x.\" ends in a dot, which Windows drops, so the module would write into another folder, "
               "\"x\"; rename the folder, or use --native\n"},
        {"y ", "the name \"y \" ends in a space"},
        {"a*b", "the name \"a*b\" holds '*', which Windows does not take in a name"},
        {"a?b", "holds '?'"},
        {"a|b", "holds '|'"},
        {"a\\b", "holds '\\'"},
        {"tab\there", "holds the control character 0x09"},
        {"line\nbreak", "holds the control character 0x0A"},
        {"CON", "the name \"CON\" is the Windows device CON"},
        {"aux.txt", "is the Windows device AUX"},
        {"caf\xE9", "holds the byte 0xE9, which is not UTF-8, as the module takes its folder's path", true},
    };
    for (const auto& c : cases) {
        const fs::path out = outFolder(c.name);
        const auto run = capture({"image.png", "--out", out.string()});
        // Linux takes any byte but '/' and the zero byte in a name, so the native run has to
        // succeed here, and its 4 * 3 * 4 = 48 bytes of pixels must lie in the folder of that
        // name.
        if (GetParam() == Path::native && !c.nativeToo) {
            EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << describe(run);
            EXPECT_EQ(tooltest::readBytes(out / "source.rgba").size(), 48u) << c.name;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describe(run);
            EXPECT_EQ(run.err.rfind(std::string("qbv-capture: the module ") +
                                        (GetParam() == Path::native ? "" : "under Wine ") + "cannot write into " +
                                        out.string() + " as it is named: ",
                                    0),
                      0u)
                << c.name << "\n"
                << describe(run);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << describe(run);
            // Refused before the host program or a log could write anything.
            EXPECT_TRUE(fs::is_empty(out)) << c.name;
        }
        EXPECT_EQ(captureListing(plain), plainBefore) << c.name << ": the folder beside it was written";
    }
}

// An existing folder whose path is more than the system takes in one call.
TEST_F(CaptureToolFixture, OutputFolderWithTooLongAPathSaysSoWithTheSystemsText) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    std::string path = work.path().string();
    const std::string name(200, 'd');
    int fd = ::open(work.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each round adds a slash and 200 letters, a name within the limit of 255, until the whole
    // path is far over 4,095. The folders are made and opened relative to the one before, because
    // a call with the full path would fail just as the tool's does.
    while (path.size() < 4546) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        // The parent's descriptor is already closed, so one descriptor is open at a time, however
        // deep the path gets.
        fd = next;
        path += "/" + name;
    }
    ::close(fd);
    char length[32];
    // Writes the length with a comma as the message does. The remainder is padded to three digits,
    // so 4,005 does not come out as 4,5; this is right for lengths from 1,000 to 999,999.
    std::snprintf(length, sizeof length, "%zu,%03zu", path.size() / 1000, path.size() % 1000);
    const auto run = capture(true, {"image.png", "--out", path});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(run.err, "qbv-capture: cannot reach the output folder " + path + ": File name too long (its path is " +
                           length + " bytes; this system takes at most 4,095 for a path and 255 for one name in it)\n");
}

// A run killed with SIGKILL once its document file is written leaves its
// scratch folder, document and all; the next run removes it.
TEST_F(CaptureToolFixture, ScratchFolderOfARunKilledWithSigkillGoesAtTheNextStart) {
    // 2048 * 2048 * 4 is 16 MiB of pixels, which gives the run enough work after its document file
    // for the test to notice the file and kill it.
    imaging::writePng(work.path() / "image.png", 2048, 2048, PngLayout::rgba8,
                      std::vector<std::uint8_t>(std::size_t{4} * 2048 * 2048, 100));
    const fs::path scratch = outFolder("scratch");
    const fs::path out = outFolder("out");
    const std::string tmpdir = "TMPDIR=" + scratch.string();
    // env replaces itself with the tool, so the process id from the start below stays that of the
    // tool. The native way keeps Wine's own files out of the scratch folder.
    const std::vector<std::string> arguments{"/usr/bin/env", tmpdir,  QBV_CAPTURE_PROGRAM, "--native",
                                             "image.png",    "--out", out.string()};
    std::vector<char*> argv;
    // posix_spawn wants pointers to char that are not const but does not change the text. They
    // point into arguments, which must stay as it is until the call is made, and the list ends
    // with a null pointer.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Sets the folder for the new process alone, so image.png is found there while the test's own
    // working directory stays.
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    // A group of its own, killed whole, as a container's stop kills it: the
    // host program writes nothing after the tool is gone.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group with the process's own id. That is why the kill below can use the
    // negative id to reach the tool and the host program it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t tool = 0;
    // posix_spawn returns the error number itself and 0 on success.
    ASSERT_EQ(posix_spawn(&tool, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Killed once its document file is written.
    const auto documentWritten = [&] {
        // The scratch folder's name is made by the run, so it is found by the document inside it.
        // An empty path means that it is not there yet.
        for (const auto& entry : fs::directory_iterator(scratch)) {
            if (fs::exists(entry.path() / "document.qbvdoc")) {
                return entry.path();
            }
        }
        return fs::path();
    };
    fs::path left;
    // Looks every 5 milliseconds and gives up after 3,000 rounds, at least 15 seconds, so a tool
    // that never writes the file cannot hang the test.
    for (int i = 0; i < 3000 && left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = documentWritten();
    }
    ::kill(-tool, SIGKILL);
    int status = 0;
    ::waitpid(tool, &status, 0);
    // Checked after the kill and the wait, so that a failure here leaves no process running.
    ASSERT_FALSE(left.empty()) << "the run ended before its document file was written";
    // A tool that had finished by itself would have cleared its folder away; just one ended by the
    // signal shows what the test is about.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(left / "document.qbvdoc"));

    // The same TMPDIR as before, as the next run can find the left folder nowhere else.
    const auto next = tooltest::runTool(
        {"/usr/bin/env", tmpdir, QBV_CAPTURE_PROGRAM, "--native", "image.png", "--out", out.string()}, work.path());
    ASSERT_EQ(next.exitCode, 0) << describe(next);
    EXPECT_NE(next.out.find("swept: the scratch folder of a run that is gone: " + left.string() + "\n"),
              std::string::npos)
        << describe(next);
    // The scratch folder must be quite empty: the killed run's folder is swept, and this run has
    // removed its own.
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The manifest written last of all: the files the capture wrote, with their
// sizes and checksums, by which qbv-verify proves the folder; identical
// captures have identical manifests.
TEST_P(CaptureTool, SuccessfulRunLeavesAManifestThatVerifiesByContent) {
    // A region, a mask and transparency together, so that the manifest has all its optional parts
    // to name.
    imaging::writePng(work.path() / "image.png", 12, 9, PngLayout::rgba8, tooltest::patternSamples(12, 9, 4));
    imaging::writePng(work.path() / "mask.png", 12, 9, PngLayout::gray8, tooltest::patternSamples(12, 9, 1, 4));
    std::string manifests[2];
    // The same capture goes into two folders. Their manifests can be equal only if they hold
    // neither the output folder's path nor the time of the run.
    for (const int n : {0, 1}) {
        const fs::path out = outFolder("out" + std::to_string(n));
        const auto run = capture({"image.png", "--mask", "mask.png", "--region", "2,1,7,4", "--out", out.string()});
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        // The proof comes from the separate program for checking, run as a user would run it and
        // not through the library.
        const auto verified = tooltest::runTool({QBV_VERIFY_PROGRAM, out.string()}, work.path());
        EXPECT_EQ(verified.exitCode, 0) << verified.out;
        EXPECT_EQ(verified.out, out.string() + ": consistent, every file matches its checksum: a 5 x 3 capture\n");
        const auto bytes = tooltest::readBytes(out / "capture-manifest.json");
        manifests[n].assign(bytes.begin(), bytes.end());
        // A name with .tmp would be a file that was written aside and never moved to its place.
        for (const auto& entry : fs::directory_iterator(out)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(manifests[0], manifests[1]);
    const std::string& text = manifests[0];
    // The sizes of the two PNG files depend on the compression, so they are read from the disk.
    // The paths stand in the manifest as they were given on the command line.
    EXPECT_NE(text.find("\n  \"image\": {\"path\": \"image.png\", \"bytes\": " +
                        std::to_string(fs::file_size(work.path() / "image.png")) +
                        "},\n  \"mask\": {\"path\": "
                        "\"mask.png\", \"bytes\": " +
                        std::to_string(fs::file_size(work.path() / "mask.png")) +
                        "},\n  \"region\": {\"left\": 2, \"top\": 1, \"right\": 7, \"bottom\": 4},\n"),
              std::string::npos)
        << text;
    // The files must be listed in this order. The region of 5 x 3 gives 60 bytes of pixels and 15
    // of mask, and the record for these numbers is 45 characters long; the pictures' sizes depend
    // on compression and are left open.
    std::size_t after = 0;
    for (const char* file : {"source.rgba\", \"bytes\": 60,", "selection.mask\", \"bytes\": 15,",
                             "native-result.json\", \"bytes\": 45,", "source.png\"", "selection.png\""}) {
        const std::size_t at = text.find(std::string("{\"path\": \"") + file, after);
        ASSERT_NE(at, std::string::npos) << file << "\n" << text;
        after = at;
    }
}

// Makes two tests of every TEST_P above, one for each way, named by pathName. The tests that
// follow choose their way themselves.
INSTANTIATE_TEST_SUITE_P(Through, CaptureTool, testing::Values(Path::native, Path::wine), pathName);

// How a run of the Windows host program can end, told apart with a stand-in
// for it (FakeHostProgram.cpp) and, for a file Wine cannot start, a script.
class HostProgramEndings : public CaptureToolFixture {
protected:
    void SetUp() override {
        if (!fs::exists(QBV_FAKE_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_FAKE_HOST_PROGRAM << " is not built; the Wine path is not tried";
        }
    }
    // The variables are set in the test's own process, from which the tool and the host program
    // inherit them. This also runs when an assertion ended the test early, so the next test does
    // not start with them.
    void TearDown() override {
        unsetenv("QBV_FAKE_HOST");
        unsetenv("QBV_FAKE_HOST_RUNS");
    }

    // qbv-capture under Wine with `hostProgram` behaving as `behaviour` says; counts its runs.
    tooltest::ToolRun captureWith(const std::string& hostProgram, const char* behaviour, const fs::path& out) {
        imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
        setenv("QBV_FAKE_HOST", behaviour, 1);
        setenv("QBV_FAKE_HOST_RUNS", ("Z:" + runsFile().string()).c_str(), 1);
        return capture(false, {"image.png", "--out", out.string(), "--host-program", hostProgram, "--verbose"});
    }
    fs::path runsFile() const { return work.path() / "runs.txt"; }
    // One line stands for one start of the host program. Counting them shows what happened and
    // does not rely on what the tool says about its attempts.
    long runs() const {
        const auto bytes = tooltest::readBytes(runsFile());
        return std::count(bytes.begin(), bytes.end(), '\n');
    }
};

// The three cases differ in how far the host program came. Silence leaves the module uncalled, so
// the run is tried again; a message of its own would just come again; after the call a second try
// could repeat what the module did.
TEST_F(HostProgramEndings, EachEndingIsNamedWithItsExitItsStreamItsLogAndWhatToTry) {
    const struct {
        const char* name;
        const char* behaviour;
        long runs; // the host program's runs: again only while the module was provably not called
        std::vector<std::string> says;
    } cases[] = {
        {"never starts",
         "silent",
         3,
         {"qbv-capture: image.png: the host program did not start under Wine (exit 1 after ",
          "; run 3 times, since the module had not been called and no attempt got that far)\n",
          "\n  nothing else on its streams (Wine's errors were asked for: WINEDEBUG=err+all,fixme-all unless "
          "WINEDEBUG was set)\n",
          "\n  what to try: run the capture again; if Wine never starts it, check that `scripts/wine-run "}},
        {"stops with a message of its own before the call",
         "own-error",
         1,
         {"qbv-capture: image.png: the host program stopped before it called the module (exit 2 after ",
          "\n  on its error stream (Wine's and the host program's own messages):\n"
          "    qbv-host: cannot read the document file\n",
          "\n  what to try: what its message names kept it from calling the module\n"}},
        {"crashes after announcing the call",
         "crash",
         1,
         {"qbv-capture: image.png: the host program crashed: it had called the module's PluginMain and printed no "
          "report "
          "(exit ",
          "; not run again, since the module had been called)\n",
          "\n  what to try: nothing the module wrote was kept: run the capture again, and keep the log if it "
          "crashes again\n"}},
    };
    for (const auto& c : cases) {
        const fs::path out = outFolder(std::string("out-") + c.behaviour);
        fs::remove(runsFile());
        const auto run = captureWith(QBV_FAKE_HOST_PROGRAM, c.behaviour, out);
        EXPECT_EQ(run.exitCode, 3) << c.name << "\n" << describe(run); // the host program failed
        for (const auto& text : c.says) {
            EXPECT_NE(run.err.find(text), std::string::npos) << c.name << ": no " << text << "\n" << describe(run);
        }
        EXPECT_EQ(runs(), c.runs) << c.name;
        // The log it names holds every attempt, each with the streams it printed.
        const fs::path log = out / "host-program.log";
        EXPECT_NE(run.err.find("\n  log: " + log.string() + "\n"), std::string::npos) << c.name << "\n" << run.err;
        const auto bytes = tooltest::readBytes(log);
        const std::string text(bytes.begin(), bytes.end());
        // The log has to hold the last attempt and no more: after three runs there is an "attempt
        // 3" but no "attempt 4". The space after the number keeps 1 from matching 10.
        EXPECT_NE(text.find("attempt " + std::to_string(c.runs) + " of at most 3: "), std::string::npos)
            << c.name << "\n"
            << text;
        EXPECT_EQ(text.find("attempt " + std::to_string(c.runs + 1) + " "), std::string::npos) << c.name;
        // There was no report from the host program, so there is no result to print.
        EXPECT_EQ(run.out.find("result:"), std::string::npos) << c.name;
    }
}

// Wine refusing to start anything (here a prefix that is not this user's)
// says why in its own words: quoted as the cause, and not run again.
TEST_F(HostProgramEndings, WinesOwnWordOnWhyItDidNotStartIsQuotedAndNotRetried) {
    // Giving a folder to another user takes root's rights.
    if (::geteuid() != 0) GTEST_SKIP() << "not root: no prefix of another user can be made";
    const fs::path prefix = work.path() / "someone else's prefix";
    fs::create_directories(prefix);
    ASSERT_EQ(::chown(prefix.c_str(), 65534, 65534), 0);
    // Read by the tool for the run under Wine. It is taken back right after the run, before
    // anything can fail, as TearDown does not know of it.
    setenv("QBV_WINEPREFIX", prefix.c_str(), 1);
    const fs::path out = outFolder("out");
    const auto run = captureWith(QBV_FAKE_HOST_PROGRAM, "succeed", out);
    unsetenv("QBV_WINEPREFIX");
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_NE(run.err.find("qbv-capture: image.png: the host program did not start under Wine (exit 1 after "),
              std::string::npos)
        << describe(run);
    // Trying again would meet the same owner, so the usual three runs must not be mentioned; the
    // count of 0 at the end shows that the program itself was never reached.
    EXPECT_EQ(run.err.find("run 3 times"), std::string::npos) << describe(run);
    EXPECT_NE(run.err.find("\n  what to try: Wine said why it did not start it (wine: '" + prefix.string() +
                           "' is not owned by you): that must change first, since running the capture again gives "
                           "the same\n"),
              std::string::npos)
        << describe(run);
    EXPECT_EQ(runs(), 0) << "the host program ran";
}

TEST_F(HostProgramEndings, WineMessageIsShownWhenTheFileDoesNotLoadAsAProgram) {
    // Wine hands a file that does not load as a program to its launcher,
    // which says so on the report stream and exits 1.
    const fs::path notAProgram = work.path() / "not-a-program.exe";
    // The letters MZ are how a Windows program starts, but no valid header follows them.
    tooltest::writeBytes(notAProgram, {'M', 'Z', ' ', 'c', 'u', 't', ' ', 's', 'h', 'o', 'r', 't', '\n'});
    const fs::path out = outFolder("out");
    const auto run = captureWith(notAProgram.string(), "silent", out);
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_EQ(run.err.rfind("qbv-capture: image.png: the host program did not start under Wine (exit 1 after ", 0), 0u)
        << run.err;
    const std::string said = "\n  on its report stream, in place of a report:\n    Application could not be started";
    // The message comes on the stream where the report is expected. The tool must show it as what
    // it is and not try to read it as a report, and the log keeps it too.
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    const auto log = tooltest::readBytes(out / "host-program.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("Application could not be started"), std::string::npos);
}

TEST_F(HostProgramEndings, RunWhoseFirstAttemptDidNotStartIsRetriedAndSaysSo) {
    const fs::path out = outFolder("out");
    const auto run = captureWith(QBV_FAKE_HOST_PROGRAM, "silent-once", out);
    // The second run reports a refusal of the module, which is what the tool shows.
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(runs(), 2);
    // That there was a second attempt is told on the output, with the reason why it was allowed:
    // the module had not been called.
    EXPECT_NE(run.out.find("\nretried:            the host program did not start under Wine (exit 1 after "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(", nothing on its streams); the module had not been called, so it was run again\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(
        run.err.rfind("qbv-capture: image.png: the module failed: Selection port unavailable (result -30904)\n", 0), 0u)
        << run.err;
    EXPECT_FALSE(fs::exists(out / "host-program.log")) << "a run that reported keeps no log";
}

// A host program that reported at its first attempt, stopped with a message
// of its own (which would come again) or crashed after calling the module,
// ran once; one that reported says nothing of attempts. Natively and under Wine.
TEST_F(CaptureToolFixture, HostProgramThatReportedSaidWhyItStoppedOrCrashedRunsOnce) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const struct {
        const char* behaviour;
        int exitCode;
    } cases[] = {{"refuse", 1}, {"succeed", 0}, {"own-error", 3}, {"crash", 3}};
    for (const bool native : {true, false}) {
        if (!native && !fs::exists(QBV_FAKE_HOST_PROGRAM)) continue; // the run under Wine is not built
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(native ? "native, " : "Wine, ") + c.behaviour);
            const fs::path out = outFolder(std::string(native ? "native-" : "wine-") + c.behaviour);
            const fs::path runs = work.path() / "runs.txt";
            fs::remove(runs);
            setenv("QBV_FAKE_HOST", c.behaviour, 1);
            setenv("QBV_FAKE_HOST_RUNS", ((native ? "" : "Z:") + runs.string()).c_str(), 1);
            const auto run = capture(native, {"image.png", "--out", out.string(), "--verbose", "--host-program",
                                              native ? QBV_NATIVE_FAKE_HOST_PROGRAM : QBV_FAKE_HOST_PROGRAM});
            // Unset at once and not in a TearDown, which this fixture does not have, so that
            // neither the next case nor another test inherits them.
            unsetenv("QBV_FAKE_HOST");
            unsetenv("QBV_FAKE_HOST_RUNS");
            EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
            const auto counted = tooltest::readBytes(runs);
            // A single line in the file is a single start. The two searches after it make sure
            // that the output does not speak of a repetition either.
            EXPECT_EQ(std::count(counted.begin(), counted.end(), '\n'), 1) << describe(run);
            EXPECT_EQ(run.out.find("retried:"), std::string::npos) << describe(run);
            EXPECT_EQ(run.err.find("run 3 times"), std::string::npos) << describe(run);
        }
    }
}

// A native host program that cannot be run is found before anything runs, and said once.
TEST_F(CaptureToolFixture, NativeHostProgramThatIsNotExecutableIsNamedOnceAndNotRun) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const fs::path notExecutable = work.path() / "qbv-host";
    fs::copy_file(QBV_NATIVE_FAKE_HOST_PROGRAM, notExecutable);
    // Read and write without execute: not even root may run a file on which no execute bit is set,
    // so the case works for every user.
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path out = outFolder("out");
    const auto run = capture(true, {"image.png", "--out", out.string(), "--host-program", notExecutable.string()});
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    const std::string says = "the host program " + notExecutable.string() + " cannot be run: ";
    const std::size_t at = run.err.find(says);
    ASSERT_NE(at, std::string::npos) << describe(run);
    // A second search from just behind the first find shows whether the same sentence was printed
    // again, as a loop of attempts would do.
    EXPECT_EQ(run.err.find(says, at + 1), std::string::npos) << "said more than once\n" << describe(run);
    EXPECT_NE(run.err.find(says + "Permission denied"), std::string::npos) << describe(run);
    EXPECT_EQ(run.err.find("attempt"), std::string::npos) << describe(run);
    EXPECT_EQ(run.err.find("times"), std::string::npos) << describe(run);
    // No attempt was made, so there is not even a log.
    EXPECT_TRUE(fs::is_empty(out)) << describe(run);
}

// Runs that need only the native host program: the tool's own work at the
// module's limits, and the comparison of the two ways.
class CaptureToolAtLimits : public CaptureToolFixture {};

// 4096 * 4096 = 16,777,216 pixels is the most the module takes at once, so this is the largest
// capture that is made in one piece. The pictures must still agree with the raw files at this
// size.
TEST_F(CaptureToolAtLimits, PicturesAtSixteenMegapixelsDecodeToTheRawFiles) {
    const std::uint32_t side = 4096;
    imaging::writePng(work.path() / "full.png", side, side, PngLayout::rgba8, tooltest::patternSamples(side, side, 4));
    imaging::writePng(work.path() / "mask.png", side, side, PngLayout::gray8,
                      tooltest::patternSamples(side, side, 1, 7));
    const fs::path out = outFolder("out");
    const auto run = capture(true, {"full.png", "--mask", "mask.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // Asserted before the long comparison, which would say little about files of a wrong length.
    ASSERT_EQ(fs::file_size(out / "source.rgba"), std::uintmax_t{4} * side * side);
    expectPicturesMatchRawFiles(out);
}

// One column too many forces the region to be cut. The numbers of rows in the output are those of
// the image, not of the region, and the joined result has to look as if it had been captured in
// one piece.
TEST_F(CaptureToolAtLimits, RegionOverThePixelLimitIsCapturedInStripsOfThatRegion) {
    // 4097 x 4096, one column over the limit, away from every edge of the image.
    const std::uint32_t width = 4200;
    const std::uint32_t height = 4100;
    const auto rgb = tooltest::patternSamples(width, height, 3);
    imaging::writePng(work.path() / "large.png", width, height, PngLayout::rgb8, rgb);
    const fs::path out = outFolder("out");
    const auto run =
        capture(true, {"large.png", "--region", "50,3,4147,4099", "--out", out.string(), "--no-pictures", "-v"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // At 4097 columns 4,095 rows fit into a strip, so the first takes rows 3 to 4097 and the
    // second the single row 4098. Both ends are inclusive here, while the region's bottom of 4099
    // is exclusive.
    EXPECT_NE(run.out.find("\nstrip 1 of 2:       rows 3 to 4097 into "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nstrip 2 of 2:       rows 4098 to 4098 into "), std::string::npos) << run.out;
    std::vector<std::uint8_t> region;
    region.reserve(std::size_t{4} * 4097 * 4096);
    for (std::uint32_t y = 3; y < 4099; ++y) {
        // Points at column 50 of the image's row, three bytes a pixel. The offset is worked out in
        // size_t before it is multiplied up.
        const std::uint8_t* row = rgb.data() + (std::size_t{y} * width + 50) * 3;
        for (std::uint32_t x = 0; x < 4097; ++x, row += 3) {
            // The image has no transparency, so each pixel gets alpha 255 as the module gives it.
            region.insert(region.end(), {row[0], row[1], row[2], 255});
        }
    }
    // Compares 4 * 4097 * 4096 = 67,125,248 bytes, across the seam between the strips too. A row
    // missing or repeated there would shift everything behind it.
    EXPECT_TRUE(tooltest::readBytes(out / "source.rgba") == region);
    const auto record = tooltest::readBytes(out / "native-result.json");
    // The record at the top is for the whole region and not for one of its strips.
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":4097,"height":4096,"protocol":1})");
}

TEST_F(CaptureToolAtLimits, NativeAndWineGiveTheSameCmykBytes) {
    // A comparison needs both sides, so without the Windows build there is nothing to test.
    if (!fs::exists(QBV_WINDOWS_HOST_PROGRAM)) {
        GTEST_SKIP() << QBV_WINDOWS_HOST_PROGRAM << " is not built; there is no run under Wine to compare with";
    }
    // A CMYK TIFF with the real profile, every ink from none to full among its pixels.
    auto tiff = tooltest::tiffOf(128, 128, PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(128, 128, 4));
    // With the profile the conversion goes through a colour library, natively one and under Wine
    // possibly another way to it. The built-in sample is the second input.
    tiff.icc = tooltest::cmykProfileBytes();
    imaging::writeTiff(work.path() / "inks.tif", tiff);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {{"the CMYK sample", {"--sample", "cmyk"}}, {"a CMYK TIFF with the real profile", {"inks.tif"}}};
    for (const auto& c : cases) {
        // Place 0 is for the native capture and place 1 for the one under Wine; both are compared
        // once the inner loop is done.
        std::vector<std::uint8_t> bytes[2];
        for (const bool native : {true, false}) {
            const fs::path out = outFolder(std::string(native ? "native-" : "wine-") + c.name);
            std::vector<std::string> arguments = c.arguments;
            arguments.insert(arguments.end(), {"--out", out.string(), "--no-pictures", "-v"});
            const auto run = capture(native, arguments);
            ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << describe(run);
            bytes[native ? 0 : 1] = tooltest::readBytes(out / "source.rgba");
            if (native) {
                // The native run has to use the same sRGB profile as Wine, or equal bytes could
                // not be expected. The verbose output names the profile, so a different one is
                // seen here and not just as a difference in colour.
                EXPECT_NE(run.out.find("(Wine's own, as the module under Wine uses)"), std::string::npos)
                    << c.name << "\n"
                    << run.out;
            }
        }
        // Two empty results would be equal as well, so the comparison counts only when there are
        // bytes.
        ASSERT_FALSE(bytes[0].empty()) << c.name;
        EXPECT_TRUE(bytes[0] == bytes[1]) << c.name << ": the native and the Wine capture differ";
    }
}

} // namespace
