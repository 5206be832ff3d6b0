// The capture tool end to end, as a newcomer or a script author runs it: an
// image in, the module's three files, the two pictures and a verdict out.
// Every case runs twice: with the module linked into the native host
// program, and as QuillbrookvantixNative.8be under Wine where the Windows
// build is there.
#include <gtest/gtest.h>

#include <tiffio.h>

#include "simhost/ColorSuite.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/CmykReference.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace {

namespace fs = std::filesystem;
using imaging::PngLayout;

enum class Path { native, wine };

std::string pathName(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::native ? "Native" : "Wine";
}

// The test's folder, and qbv-capture run in it.
class CaptureToolFixture : public testing::Test {
protected:
    // qbv-capture with `arguments`, with the module linked into the native
    // host program (`native`) or as the .8be under Wine.
    tooltest::ToolRun capture(bool native, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM};
        if (native) {
            argv.push_back("--native");
        }
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    }

    // A fresh, existing output folder.
    fs::path outFolder(const std::string& name) {
        const fs::path folder = work.path() / name;
        fs::create_directories(folder);
        return folder;
    }

    TempDirectory work;
};

class CaptureTool : public CaptureToolFixture, public testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        if (GetParam() == Path::wine && !fs::exists(QBV_WINDOWS_HOST_PROGRAM)) {
            GTEST_SKIP() << QBV_WINDOWS_HOST_PROGRAM << " is not built; the Wine path is not tried";
        }
    }

    // qbv-capture with `arguments`, the way the test's parameter names.
    tooltest::ToolRun capture(const std::vector<std::string>& arguments) {
        return CaptureToolFixture::capture(GetParam() == Path::native, arguments);
    }
};

std::string describe(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// The tool's pictures show exactly the raw files beside them.
void expectPicturesMatchRawFiles(const fs::path& folder) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(tooltest::readPngAsRgba(folder / "source.png", width, height),
              tooltest::readBytes(folder / "source.rgba"));
    std::uint32_t maskWidth = 0;
    std::uint32_t maskHeight = 0;
    EXPECT_EQ(tooltest::readPngAsGray(folder / "selection.png", maskWidth, maskHeight),
              tooltest::readBytes(folder / "selection.mask"));
    EXPECT_EQ(maskWidth, width);
    EXPECT_EQ(maskHeight, height);
}

// Interleaved RGBA of a document's planes, alpha 255 where it has none.
std::vector<std::uint8_t> rgbaOf(const document::Document& document) {
    const std::size_t pixels = document.pixelCount();
    std::vector<std::uint8_t> rgba(pixels * 4, 255);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t c = 0; c < 3; ++c) rgba[4 * p + c] = document.colourPlanes[c][p];
        if (document.transparency) rgba[4 * p + 3] = (*document.transparency)[p];
    }
    return rgba;
}

TEST_P(CaptureTool, NoArgumentsCapturesTheRgbSampleIntoAFreshFolder) {
    const auto run = capture({});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(work.path() / "captures")) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    EXPECT_EQ(folder.filename().string().rfind("capture-", 0), 0u) << folder;

    // The sample as an image viewer sees it, captured whole: pixels, alpha and selection.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const auto sample = tooltest::readPngAsRgba(QBV_SAMPLES_DIR "/sample-rgb.png", width, height);
    const auto mask = tooltest::readPngAsGray(QBV_SAMPLES_DIR "/sample-rgb-mask.png", width, height);
    EXPECT_EQ(tooltest::readBytes(folder / "source.rgba"), sample);
    EXPECT_EQ(tooltest::readBytes(folder / "selection.mask"), mask);
    expectPicturesMatchRawFiles(folder);
    // The sample really has partial transparency and a partial selection.
    EXPECT_NE(std::count(mask.begin(), mask.end(), 0), 0);
    EXPECT_NE(std::count(mask.begin(), mask.end(), 255), 0);
    bool someClear = false;
    for (std::size_t p = 3; p < sample.size(); p += 4) someClear = someClear || sample[p] == 0;
    EXPECT_TRUE(someClear);

    const std::string record = R"({"ok":true,"width":384,"height":256,"protocol":1})";
    const auto recordBytes = tooltest::readBytes(folder / "native-result.json");
    EXPECT_EQ(std::string(recordBytes.begin(), recordBytes.end()), record);
    EXPECT_NE(run.out.find("record:             " + record), std::string::npos) << run.out;
    for (const char* file : {"source.rgba", "selection.mask", "native-result.json", "source.png", "selection.png"}) {
        EXPECT_NE(run.out.find((folder / file).string()), std::string::npos) << file << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("384 x 256 = 98304 pixels"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("megapixels/s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verify:             consistent"), std::string::npos) << run.out;
    // The time of each step as the step ends, after what the step gives, each in milliseconds.
    std::size_t after = 0;
    for (const char* line : {"image:", "time decode:", "folder:", "time document:", "time host, module:", "record:",
                             "selection.png:", "time pictures:", "verify:", "time verify:", "time in all:"}) {
        const std::size_t at = run.out.find(line, after);
        ASSERT_NE(at, std::string::npos) << line << " after byte " << after << "\n" << run.out;
        if (std::string(line).rfind("time ", 0) == 0) {
            EXPECT_NE(run.out.find(" ms", at), std::string::npos) << line;
        }
        after = at;
    }
    EXPECT_EQ(run.err, "");
}

TEST_P(CaptureTool, NoPicturesWritesTheCaptureWithoutThem) {
    imaging::writePng(work.path() / "image.png", 6, 5, PngLayout::rgba8, tooltest::patternSamples(6, 5, 4));
    const fs::path out = outFolder("out");
    const auto run = capture({"image.png", "--out", out.string(), "--no-pictures"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    for (const char* file : {"source.rgba", "selection.mask", "native-result.json"}) {
        EXPECT_TRUE(fs::exists(out / file)) << file;
    }
    EXPECT_FALSE(fs::exists(out / "source.png"));
    EXPECT_FALSE(fs::exists(out / "selection.png"));
    EXPECT_EQ(run.out.find("source.png:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time pictures:      none made (--no-pictures)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verify:             consistent"), std::string::npos) << run.out;
}

TEST_P(CaptureTool, OrientedJpegIsCapturedAsAViewerShowsIt) {
    const std::uint32_t w = 24;
    const std::uint32_t h = 16;
    tooltest::writeJpeg(work.path() / "turned.jpg", w, h, 3, tooltest::patternSamples(w, h, 3),
                        tooltest::exifWithOrientation(6, false));
    const fs::path out = outFolder("out");
    const auto run = capture({"turned.jpg", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto record = tooltest::readBytes(out / "native-result.json");
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":16,"height":24,"protocol":1})");
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), rgbaOf(imaging::decodeImageFile(work.path() / "turned.jpg")));
    EXPECT_NE(run.out.find("image:              turned.jpg (16 x 24, RGB 8-bit)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("orientation:        6 applied, as a viewer shows the image: turned 90 degrees clockwise"),
              std::string::npos)
        << run.out;
}

TEST_P(CaptureTool, CmykTiffWithTheRealProfileGivesTheColourReference) {
    const auto profile = tooltest::cmykProfileBytes();
    auto tiff = tooltest::tiffOf(64, 48, PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(64, 48, 4));
    tiff.icc = profile;
    // Corners of the ink cube among the patterned pixels: no ink, each ink, all ink.
    const std::uint8_t corners[][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0},
                                       {0, 0, 0, 255}, {255, 255, 255, 255}};
    for (std::size_t i = 0; i < std::size(corners); ++i) std::copy_n(corners[i], 4, tiff.samples.begin() + 4 * i);
    imaging::writeTiff(work.path() / "profiled.tif", tiff);
    const fs::path out = outFolder("out");
    const auto run = capture({"profiled.tif", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto rgba = tooltest::readBytes(out / "source.rgba");
    // Both ways convert into Wine's own sRGB profile.
    const auto reference = tooltest::referenceCmykToSrgb(tiff.samples, profile, tooltest::wineSrgbProfile());
    ASSERT_EQ(rgba.size(), reference.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) differing += rgba[i] != reference[i];
    EXPECT_EQ(differing, 0u) << "of " << rgba.size() << " bytes";
    // No ink is close to white, full ink close to black.
    EXPECT_GT(rgba[0], 240);
    EXPECT_LT(rgba[5 * 4], 40);
    EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), std::vector<std::uint8_t>(64 * 48, 255));
    expectPicturesMatchRawFiles(out);
}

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
        for (std::size_t c = 0; c < 4; ++c) delivered[c] = static_cast<std::uint8_t>(255 - tiff.samples[4 * p + c]);
        const auto converted = simhost::convert8Rule(delivered);
        EXPECT_EQ(rgba[4 * p + 0], converted[1]) << p;
        EXPECT_EQ(rgba[4 * p + 1], converted[2]) << p;
        EXPECT_EQ(rgba[4 * p + 2], converted[3]) << p;
        EXPECT_EQ(rgba[4 * p + 3], 255) << p;
    }
}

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
    tiff.extraSamples = 1;
    imaging::writeTiff(work.path() / "rgba.tif", tiff);
    const struct {
        const char* image;
        const char* mask;
    } cases[] = {{"rgb.png", nullptr}, {"rgba.png", "mask.png"}, {"photo.jpg", "mask.png"}, {"rgba.tif", nullptr}};
    for (const auto& c : cases) {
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
        const auto mask = c.mask != nullptr ? imaging::decodeImageFile(work.path() / c.mask).colourPlanes[0]
                                            : std::vector<std::uint8_t>(std::size_t{w} * h, 255);
        EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), mask) << c.image;
        expectPicturesMatchRawFiles(out);
    }
}

TEST_P(CaptureTool, RegionSavedStateAndSelectionOptionsReachTheRequest) {
    const std::uint32_t w = 12;
    const std::uint32_t h = 9;
    const auto rgba = tooltest::patternSamples(w, h, 4);
    imaging::writePng(work.path() / "image.png", w, h, PngLayout::rgba8, rgba);
    imaging::writePng(work.path() / "mask.png", w, h, PngLayout::gray8, tooltest::patternSamples(w, h, 1, 2));
    const fs::path out = outFolder("out");
    const auto run = capture({"image.png", "--mask", "mask.png", "--out", out.string(), "--region", "2,1,7,4",
                              "--unsaved", "--no-selection"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const auto source = tooltest::readBytes(out / "source.rgba");
    ASSERT_EQ(source.size(), 5u * 3 * 4);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 5; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(source[(y * 5 + x) * 4 + c], rgba[((y + 1) * w + x + 2) * 4 + c]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), std::vector<std::uint8_t>(15, 255));
    EXPECT_NE(run.out.find("dirty flag after:   1"), std::string::npos) << run.out;

    const auto saved = capture({"image.png", "--out", out.string(), "--saved"});
    ASSERT_EQ(saved.exitCode, 0) << describe(saved);
    EXPECT_NE(saved.out.find("dirty flag after:   0"), std::string::npos) << saved.out;
}

TEST_P(CaptureTool, OutputFolderWithSpacesPercentAndNonAsciiNameIsReached) {
    imaging::writePng(work.path() / "image.png", 4, 3, PngLayout::rgb8, tooltest::patternSamples(4, 3, 3));
    const fs::path out = outFolder("run 1 %41 caf\xC3\xA9 \xE2\x82\xAC");
    const auto run = capture({"image.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(tooltest::readBytes(out / "source.rgba").size(), 48u);
    EXPECT_TRUE(fs::exists(out / "native-result.json"));
    EXPECT_FALSE(fs::exists(work.path() / "run 1 A caf\xC3\xA9 \xE2\x82\xAC")) << "the path was decoded twice";
}

TEST_P(CaptureTool, GrayscaleAndSixteenBitFilesGetTheModulesOwnAnswer) {
    imaging::writePng(work.path() / "gray.png", 8, 8, PngLayout::gray8, tooltest::patternSamples(8, 8, 1));
    auto deep = tooltest::tiffOf(8, 8, PHOTOMETRIC_RGB, 3, tooltest::patternSamples16(8, 8, 3));
    deep.bitsPerSample = 16;
    imaging::writeTiff(work.path() / "deep.tif", deep);
    for (const char* image : {"gray.png", "deep.tif"}) {
        const fs::path out = outFolder(std::string("out-") + image);
        const auto run = capture({image, "--out", out.string()});
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_EQ(run.err,
                  "qbv-capture: the module failed: Native capture requires RGB or CMYK 8-bit (result -30904)\n")
            << image;
        EXPECT_TRUE(fs::is_empty(out)) << image;
    }
}

TEST_P(CaptureTool, BadInputGetsOneLineNonZeroExitAndLeavesTheEarlierRecord) {
    imaging::writePng(work.path() / "image.png", 6, 5, PngLayout::rgb8, tooltest::patternSamples(6, 5, 3));
    tooltest::writeBytes(work.path() / "notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    // Each kind of image cut short.
    tooltest::writeJpeg(work.path() / "photo.jpg", 40, 30, 3, tooltest::patternSamples(40, 30, 3));
    imaging::writeTiff(work.path() / "scan.tif",
                       tooltest::tiffOf(40, 30, PHOTOMETRIC_RGB, 3, tooltest::patternSamples(40, 30, 3)));
    for (const char* name : {"image.png", "photo.jpg", "scan.tif"}) {
        const auto bytes = tooltest::readBytes(work.path() / name);
        tooltest::writeBytes(work.path() / (std::string("cut-") + name),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    const fs::path out = outFolder("out");
    const auto first = capture({"image.png", "--out", out.string()});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const auto record = tooltest::readBytes(out / "native-result.json");
    const auto recordTime = fs::last_write_time(out / "native-result.json");
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"unreadable file", {"missing.png", "--out", out.string()}, 1, "cannot read"},
        {"unknown format", {"notes.txt", "--out", out.string()}, 1, "unknown image format"},
        {"region outside the document", {"image.png", "--out", out.string(), "--region", "0,0,7,5"}, 1,
         "the module failed: Capture region invalid or too large (result -30904): the region does not lie inside "
         "the 6 x 5 image\n"},
        {"region outside, into the default folder", {"image.png", "--region", "-1,0,6,5"}, 1,
         "the module failed: Capture region invalid or too large (result -30904): the region does not lie inside"},
        {"empty region", {"image.png", "--out", out.string(), "--region", "3,3,3,4"}, 1,
         "Capture region invalid or too large (result -30904): the region is empty (right and bottom are "
         "exclusive)\n"},
        {"output folder that does not exist", {"image.png", "--out", (work.path() / "nowhere").string()}, 1,
         "the output folder does not exist"},
        {"output folder that is a file", {"image.png", "--out", (out / "native-result.json").string()}, 1,
         "is a file, not a folder"},
        {"PNG cut short", {"cut-image.png", "--out", out.string()}, 1,
         "qbv-capture: the PNG file cut-image.png is damaged or truncated\n"},
        {"JPEG cut short", {"cut-photo.jpg", "--out", out.string()}, 1,
         "qbv-capture: the JPEG file cut-photo.jpg is damaged or truncated\n"},
        {"TIFF cut short", {"cut-scan.tif", "--out", out.string()}, 1,
         "qbv-capture: the TIFF file cut-scan.tif is damaged or truncated\n"},
        {"selection wanted without a mask", {"image.png", "--out", out.string(), "--selection"}, 1,
         "the module failed: Selection port unavailable (result -30904)"},
        {"region that is not four numbers", {"image.png", "--out", out.string(), "--region", "1,2,3"}, 2,
         "not four numbers"},
        {"unknown option", {"image.png", "--colour", "blue"}, 2, "unknown option --colour"},
    };
    for (const auto& c : cases) {
        const auto run = capture(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << "\n" << describe(run);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << "\n" << describe(run);
        EXPECT_EQ(tooltest::readBytes(out / "native-result.json"), record) << c.name;
        EXPECT_EQ(fs::last_write_time(out / "native-result.json"), recordTime) << c.name;
        EXPECT_EQ(listing(), before) << c.name;
    }
    EXPECT_FALSE(fs::exists(work.path() / "nowhere"));
    EXPECT_FALSE(fs::exists(work.path() / "captures")) << "a failed run left a capture folder behind";
}

TEST_P(CaptureTool, HelpDescribesTheOptions) {
    const auto run = capture({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--mask", "--out", "--region", "--saved", "--unsaved", "--no-selection", "--native",
                               "--sample"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

INSTANTIATE_TEST_SUITE_P(Through, CaptureTool, testing::Values(Path::native, Path::wine), pathName);

// Runs that need only the native host program: the tool's own work at the
// module's limits, and the comparison of the two ways.
class CaptureToolAtLimits : public CaptureToolFixture {};

TEST_F(CaptureToolAtLimits, PreviewsAtSixteenMegapixelsDecodeToTheRawFiles) {
    const std::uint32_t side = 4096;
    imaging::writePng(work.path() / "full.png", side, side, PngLayout::rgba8,
                           tooltest::patternSamples(side, side, 4));
    imaging::writePng(work.path() / "mask.png", side, side, PngLayout::gray8,
                           tooltest::patternSamples(side, side, 1, 7));
    const fs::path out = outFolder("out");
    const auto run = capture(true, {"full.png", "--mask", "mask.png", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_EQ(fs::file_size(out / "source.rgba"), std::uintmax_t{4} * side * side);
    expectPicturesMatchRawFiles(out);
}

TEST_F(CaptureToolAtLimits, RegionOverThePixelLimitIsCapturedInStripsOfThatRegion) {
    // 4097 x 4096, one column over the limit, away from every edge of the image.
    const std::uint32_t width = 4200;
    const std::uint32_t height = 4100;
    const auto rgb = tooltest::patternSamples(width, height, 3);
    imaging::writePng(work.path() / "large.png", width, height, PngLayout::rgb8, rgb);
    const fs::path out = outFolder("out");
    const auto run = capture(true, {"large.png", "--region", "50,3,4147,4099", "--out", out.string(), "--no-pictures"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_NE(run.out.find("\nstrip 1 of 2:       rows 3 to 4097 into "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nstrip 2 of 2:       rows 4098 to 4098 into "), std::string::npos) << run.out;
    std::vector<std::uint8_t> region;
    region.reserve(std::size_t{4} * 4097 * 4096);
    for (std::uint32_t y = 3; y < 4099; ++y) {
        const std::uint8_t* row = rgb.data() + (std::size_t{y} * width + 50) * 3;
        for (std::uint32_t x = 0; x < 4097; ++x, row += 3) {
            region.insert(region.end(), {row[0], row[1], row[2], 255});
        }
    }
    EXPECT_TRUE(tooltest::readBytes(out / "source.rgba") == region);
    const auto record = tooltest::readBytes(out / "native-result.json");
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":4097,"height":4096,"protocol":1})");
}

TEST_F(CaptureToolAtLimits, NativeAndWineGiveTheSameCmykBytes) {
    if (!fs::exists(QBV_WINDOWS_HOST_PROGRAM)) {
        GTEST_SKIP() << QBV_WINDOWS_HOST_PROGRAM << " is not built; there is no Wine way to compare with";
    }
    // A CMYK TIFF with the real profile, every ink from none to full among its pixels.
    auto tiff = tooltest::tiffOf(128, 128, PHOTOMETRIC_SEPARATED, 4, tooltest::patternSamples(128, 128, 4));
    tiff.icc = tooltest::cmykProfileBytes();
    imaging::writeTiff(work.path() / "inks.tif", tiff);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {{"the CMYK sample", {"--sample", "cmyk"}}, {"a CMYK TIFF with the real profile", {"inks.tif"}}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes[2];
        for (const bool native : {true, false}) {
            const fs::path out = outFolder(std::string(native ? "native-" : "wine-") + c.name);
            std::vector<std::string> arguments = c.arguments;
            arguments.insert(arguments.end(), {"--out", out.string(), "--no-pictures"});
            const auto run = capture(native, arguments);
            ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << describe(run);
            bytes[native ? 0 : 1] = tooltest::readBytes(out / "source.rgba");
            if (native) {
                EXPECT_NE(run.out.find("(Wine's own, as the module under Wine uses)"), std::string::npos)
                    << c.name << "\n" << run.out;
            }
        }
        ASSERT_FALSE(bytes[0].empty()) << c.name;
        EXPECT_TRUE(bytes[0] == bytes[1]) << c.name << ": the native and the Wine capture differ";
    }
}

} // namespace
