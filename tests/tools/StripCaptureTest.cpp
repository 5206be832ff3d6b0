// Images over the 16,777,216 pixels one capture holds, captured by the tool
// in full-width strips through the real module, natively and under Wine:
// the whole equals the image's own pixels, each strip is a capture of its
// own, and a strip that fails leaves the earlier capture as it was.
// The images are large; each case makes its own once and runs both ways.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "tests/support/TempDirectory.h"
#include "tests/tools/CmykImageReference.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* convertProgram = "/usr/bin/convert"; // ImageMagick's; scripts/install-deps installs it

bool wineBuilt() {
    return fs::exists(QBV_WINDOWS_HOST_PROGRAM);
}

std::string describeRun(const tooltest::ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

class StripCapture : public testing::Test {
protected:
    // qbv-capture IMAGE --out a fresh folder, natively or under Wine.
    tooltest::ToolRun capture(bool native, const fs::path& image, const fs::path& out,
                              std::vector<std::string> more = {"--no-pictures"}) {
        fs::create_directories(out);
        // The strips' lines come with --verbose.
        std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, image.string(), "--out", out.string(), "--verbose"};
        if (native) {
            argv.push_back("--native");
        }
        argv.insert(argv.end(), more.begin(), more.end());
        return tooltest::runTool(argv, work.path());
    }

    // The ways to run the module: natively always, under Wine where it is built.
    static std::vector<bool> ways() { return wineBuilt() ? std::vector<bool>{true, false} : std::vector<bool>{true}; }

    TempDirectory work;
};

const char* wayName(bool native) {
    return native ? "native" : "Wine";
}

// The whole's files are the strips' files one after the other, and every
// folder is a consistent capture by the verify command's rules.
void expectWholeIsItsStripsJoined(const fs::path& out, std::size_t strips) {
    const auto whole = verify::verifyCaptureFolder(out);
    EXPECT_TRUE(whole.consistent) << testing::PrintToString(whole.problems);
    EXPECT_TRUE(whole.byManifest) << "the tool wrote no capture-manifest.json";
    EXPECT_EQ(whole.strips, strips);
    for (const char* name : {"source.rgba", "selection.mask"}) {
        const auto joined = tooltest::readBytes(out / name);
        std::size_t at = 0;
        for (std::size_t number = 1; number <= strips; ++number) {
            char folder[8];
            std::snprintf(folder, sizeof folder, "%04zu", number);
            const fs::path strip = out / "strips" / folder;
            EXPECT_TRUE(verify::verifyCaptureFolder(strip).consistent) << strip;
            const auto part = tooltest::readBytes(strip / name);
            ASSERT_LE(at + part.size(), joined.size()) << strip / name;
            EXPECT_TRUE(std::equal(part.begin(), part.end(), joined.begin() + static_cast<std::ptrdiff_t>(at)))
                << strip / name << " is not where it belongs in the whole";
            at += part.size();
        }
        EXPECT_EQ(at, joined.size()) << name;
    }
}

// The first byte at which two large buffers differ, for a readable failure.
std::string firstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    }
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    if (at.first == got.end()) {
        return "none";
    }
    return "byte " + std::to_string(at.first - got.begin()) + ": " + std::to_string(*at.first) + " instead of " +
           std::to_string(*at.second);
}

// ImageMagick's own decoding of `image` as 8-bit RGBA, a decoder that is
// not the tool's.
std::vector<std::uint8_t> decodedByImageMagick(const fs::path& image, const fs::path& folder) {
    const fs::path raw = folder / "imagemagick.rgba";
    const auto run = tooltest::runTool({convertProgram, image.string(), "-depth", "8", "rgba:" + raw.string()}, folder);
    if (run.exitCode != 0) {
        ADD_FAILURE() << convertProgram << " could not decode " << image << " (scripts/install-deps installs it)\n"
                      << describeRun(run);
        return {};
    }
    return tooltest::readBytes(raw);
}

// Interleaved RGB samples as RGBA with alpha 255 (plain pointers: the
// native build is unoptimised, and these are tens of megabytes).
std::vector<std::uint8_t> opaque(const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> rgba(rgb.size() / 3 * 4, 255);
    const std::uint8_t* from = rgb.data();
    std::uint8_t* to = rgba.data();
    for (std::size_t p = 0; p < rgb.size() / 3; ++p, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
    return rgba;
}

enum class Kind { rgbJpeg, rgbaPng, cmykTiff };

struct LargeImage {
    const char* name;
    Kind kind;
    std::uint32_t width;
    std::uint32_t height;
    const char* stripsLine; // what the tool says before it starts
    std::size_t strips;
};

void PrintTo(const LargeImage& image, std::ostream* os) {
    *os << image.name;
}

std::string largeImageName(const testing::TestParamInfo<LargeImage>& param) {
    return param.param.name;
}

class LargeImageStrips : public StripCapture, public testing::WithParamInterface<LargeImage> {};

TEST_P(LargeImageStrips, WholeEqualsTheImagesOwnPixelsNativelyAndUnderWine) {
    const LargeImage& c = GetParam();
    const fs::path image = work.path() / (std::string(c.name) + (c.kind == Kind::rgbJpeg   ? ".jpg"
                                                                 : c.kind == Kind::rgbaPng ? ".png"
                                                                                           : ".tif"));
    // What the whole's source.rgba must hold, from the samples written or a decoder of their own.
    std::vector<std::uint8_t> expected;
    switch (c.kind) {
    case Kind::rgbJpeg:
        tooltest::writeJpeg(image, c.width, c.height, 3, tooltest::patternSamples(c.width, c.height, 3));
        expected = decodedByImageMagick(image, work.path());
        break;
    case Kind::rgbaPng:
        expected = tooltest::patternSamples(c.width, c.height, 4);
        imaging::writeFastPng(image, c.width, c.height, imaging::FastPngColour::rgba, expected);
        break;
    case Kind::cmykTiff: {
        auto tiff = tooltest::tiffOf(c.width, c.height, PHOTOMETRIC_SEPARATED, 4,
                                     tooltest::patternSamples(c.width, c.height, 4));
        tiff.icc = tooltest::cmykProfileBytes();
        imaging::writeTiff(image, tiff);
        expected = tooltest::referenceCmykImageCapture(tiff.samples, tiff.icc, tooltest::wineSrgbProfile());
        break;
    }
    }
    ASSERT_EQ(expected.size(), std::size_t{4} * c.width * c.height);

    for (const bool native : ways()) {
        SCOPED_TRACE(wayName(native));
        const fs::path out = work.path() / wayName(native);
        const auto run = capture(native, image, out);
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_NE(run.out.find(std::string("\nstrips:             ") + c.stripsLine + "\n"), std::string::npos)
            << run.out;
        // One line for each strip, in order, before the whole's record.
        std::size_t after = run.out.find("\nstrips:");
        for (std::size_t number = 1; number <= c.strips; ++number) {
            const std::string line = "\nstrip " + std::to_string(number) + " of " + std::to_string(c.strips) + ":";
            const std::size_t at = run.out.find(line, after);
            ASSERT_NE(at, std::string::npos) << line << "\n" << run.out;
            after = at;
        }
        EXPECT_LT(after, run.out.find("\nrecord:")) << run.out;
        EXPECT_NE(run.out.find(", in " + std::to_string(c.strips) + " strips, no selection) into " + out.string() +
                               ": consistent, "),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("record:             {\"ok\":true,\"width\":" + std::to_string(c.width) +
                               ",\"height\":" + std::to_string(c.height) + ",\"protocol\":1}\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "");

        const auto record = tooltest::readBytes(out / "native-result.json");
        EXPECT_EQ(std::string(record.begin(), record.end()), "{\"ok\":true,\"width\":" + std::to_string(c.width) +
                                                                 ",\"height\":" + std::to_string(c.height) +
                                                                 ",\"protocol\":1}");
        const auto source = tooltest::readBytes(out / "source.rgba");
        EXPECT_TRUE(source == expected) << "first difference: " << firstDifference(source, expected);
        EXPECT_EQ(tooltest::readBytes(out / "selection.mask"),
                  std::vector<std::uint8_t>(std::size_t{c.width} * c.height, 255));
        expectWholeIsItsStripsJoined(out, c.strips);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Of, LargeImageStrips,
    testing::Values(LargeImage{"Rgb6000x4000Jpeg", Kind::rgbJpeg, 6000, 4000,
                               "2 strips of 2,796 rows (the last 1,204), 6,000 x 4,000 = 24,000,000 pixels, more than "
                               "the 16,777,216 one capture holds",
                               2},
                    LargeImage{"Rgba10000x10000Png", Kind::rgbaPng, 10000, 10000,
                               "6 strips of 1,677 rows (the last 1,615), 10,000 x 10,000 = 100,000,000 pixels, more "
                               "than the 16,777,216 one capture holds",
                               6},
                    LargeImage{"Cmyk5000x4000TiffWithProfile", Kind::cmykTiff, 5000, 4000,
                               "2 strips of 3,355 rows (the last 645), 5,000 x 4,000 = 20,000,000 pixels, more than "
                               "the 16,777,216 one capture holds",
                               2}),
    largeImageName);

// One column more than 4096 x 4096: two strips, the second of one row, with
// a selection, and the pictures made of the whole.
TEST_F(StripCapture, JustOverTheLimitGivesTwoStripsAndPicturesOfTheWhole) {
    const std::uint32_t width = 4097;
    const std::uint32_t height = 4096;
    const auto rgb = tooltest::patternSamples(width, height, 3);
    const auto mask = tooltest::patternSamples(width, height, 1, 5);
    imaging::writeFastPng(work.path() / "wide.png", width, height, imaging::FastPngColour::rgb, rgb);
    imaging::writeFastPng(work.path() / "mask.png", width, height, imaging::FastPngColour::gray, mask);
    for (const bool native : ways()) {
        SCOPED_TRACE(wayName(native));
        const fs::path out = work.path() / wayName(native);
        const auto run = capture(native, work.path() / "wide.png", out, {"--mask", "mask.png"});
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_NE(run.out.find("strips:             2 strips of 4,095 rows (the last 1), 4,097 x 4,096 = "
                               "16,781,312 pixels, more than the 16,777,216 one capture holds\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("\nstrip 2 of 2:       rows 4095 to 4095 into " + (out / "strips/0002").string() +
                               ", module "),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("verify:             consistent, every file matches its checksum: the whole and each of "
                               "its 2 strips\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(tooltest::readBytes(out / "source.rgba"), opaque(rgb));
        EXPECT_EQ(tooltest::readBytes(out / "selection.mask"), mask);
        expectWholeIsItsStripsJoined(out, 2);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        EXPECT_EQ(tooltest::readPngAsRgba(out / "source.png", w, h), opaque(rgb));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(tooltest::readPngAsGray(out / "selection.png", w, h), mask);
    }
}

// The narrowest image: one pixel wide, 20,000,000 rows, in strips of
// 16,777,216 rows. Every row has its own colour (its number's three low
// bytes), so that a strip out of place shows.
TEST_F(StripCapture, OnePixelWideImageOfTwentyMillionRows) {
    const std::uint32_t height = 20'000'000;
    std::vector<std::uint8_t> rgb(std::size_t{3} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rgb[3 * std::size_t{y}] = static_cast<std::uint8_t>(y);
        rgb[3 * std::size_t{y} + 1] = static_cast<std::uint8_t>(y >> 8);
        rgb[3 * std::size_t{y} + 2] = static_cast<std::uint8_t>(y >> 16);
    }
    imaging::writeTiff(work.path() / "column.tif", tooltest::tiffOf(1, height, PHOTOMETRIC_RGB, 3, rgb));
    const fs::path out = work.path() / "out";
    const auto run = capture(true, work.path() / "column.tif", out);
    ASSERT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_NE(run.out.find("strips:             2 strips of 16,777,216 rows (the last 3,222,784), 1 x 20,000,000 = "
                           "20,000,000 pixels, more than the 16,777,216 one capture holds\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nstrip 2 of 2:       rows 16777216 to 19999999 into "), std::string::npos) << run.out;
    const auto source = tooltest::readBytes(out / "source.rgba");
    const auto expected = opaque(rgb);
    EXPECT_TRUE(source == expected) << "first difference: " << firstDifference(source, expected);
    expectWholeIsItsStripsJoined(out, 2);
}

// Regions the tool cannot cut into strips, or strips it cannot place: a line
// on the error stream, exit 1, and nothing for the module to do.
TEST_F(StripCapture, StripsThatCannotBeMadeAreRefusedBeforeTheModuleRuns) {
    const std::uint32_t width = 16'777'217; // one pixel more than a capture holds
    imaging::writeTiff(
        work.path() / "wide.tif",
        tooltest::tiffOf(width, 2, PHOTOMETRIC_RGB, 3, std::vector<std::uint8_t>(std::size_t{6} * width, 9)));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void(const fs::path&)> prepare;
        std::string message; // after "qbv-capture: "; OUT stands for the output folder, IMAGE for the image
    } cases[] = {
        {"a row over the limit",
         {},
         [](const fs::path&) {},
         "IMAGE: one row of the region, 16,777,217 pixels, is more than the 16,777,216 pixels one capture holds, so it "
         "cannot "
         "be captured in strips: give a --region at most 16,777,216 pixels wide"},
        {"strips/ a file",
         {"--region", "1,0,16777217,2"},
         [](const fs::path& out) { tooltest::writeBytes(out / "strips", {1}); },
         "OUT/strips is a file, not what a capture writes, so this run would not replace it: move it away, or give "
         "another --out"},
    };
    for (const auto& c : cases) {
        const fs::path out = work.path() / c.name;
        fs::create_directories(out);
        c.prepare(out);
        std::vector<std::string> more = c.arguments;
        more.push_back("--no-pictures");
        const auto run = capture(true, work.path() / "wide.tif", out, more);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << describeRun(run);
        std::string message = c.message;
        if (const auto at = message.find("OUT"); at != std::string::npos) message.replace(at, 3, out.string());
        if (const auto at = message.find("IMAGE"); at != std::string::npos) {
            message.replace(at, 5, (work.path() / "wide.tif").string());
        }
        EXPECT_EQ(run.err.rfind("qbv-capture: " + message, 0), 0u) << c.name << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(out / "native-result.json")) << c.name;
        EXPECT_FALSE(fs::exists(out / "source.rgba")) << c.name;
    }
}

// Every file and folder below `folder` with its bytes ("/" for a folder).
std::map<std::string, std::vector<std::uint8_t>> contents(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        found[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? std::vector<std::uint8_t>{'/'} : tooltest::readBytes(entry.path());
    }
    return found;
}

// A run in strips stopped at each place it can stop, natively: the module
// fails in the first, a middle or the last strip (its folder made a file
// while the run is held before the host program starts), or the join cannot
// make the whole (a folder by its name). The earlier capture in OUT is byte
// for byte as it was, the line says so, and nothing of the run is left.
TEST_F(StripCapture, EachPlaceARunInStripsCanStopLeavesTheEarlierCaptureAsItWas) {
    const std::uint32_t width = 4096;
    const std::uint32_t height = 2 * 4096 + 1;
    imaging::writePng(work.path() / "tall.png", width, height, imaging::PngLayout::rgb8,
                      std::vector<std::uint8_t>(std::size_t{3} * width * height, 77));
    imaging::writePng(work.path() / "small.png", 6, 4, imaging::PngLayout::rgb8, tooltest::patternSamples(6, 4, 3));
    const struct {
        const char* name;
        const char* blocked; // in the build folder: a file where the module needs a folder, or a folder
        bool file;
        int exitCode;     // 1 refused by the module, 5 the tool's own work failed
        std::string says; // the first line, BUILD for the build folder
    } cases[] = {
        {"the first strip", "strips/0001", true, 1,
         "qbv-capture: IMAGE: strip 1 of 3 (rows 0 to 4095): the module failed: Cannot create output (result -30904): "
         "BUILD/strips/0001: Not a directory\n"},
        {"a middle strip", "strips/0002", true, 1,
         "qbv-capture: IMAGE: strip 2 of 3 (rows 4096 to 8191): the module failed: Cannot create output (result "
         "-30904): "
         "BUILD/strips/0002: Not a directory\n"},
        {"the last strip", "strips/0003", true, 1,
         "qbv-capture: IMAGE: strip 3 of 3 (rows 8192 to 8192): the module failed: Cannot create output (result "
         "-30904): "
         "BUILD/strips/0003: Not a directory\n"},
        {"the whole's source.rgba", "source.rgba", false, 5,
         "qbv-capture: cannot join the strips' source.rgba: cannot open BUILD/source.rgba: File exists\n"},
    };
    const fs::path resume = work.path() / "resume";
    ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = work.path() / c.name / "out";
        ASSERT_EQ(capture(true, work.path() / "small.png", out).exitCode, 0);
        tooltest::writeBytes(out.parent_path() / "beside.txt", {'m', 'i', 'n', 'e'});
        const auto before = contents(out.parent_path());
        tooltest::StartedTool tool({QBV_CAPTURE_PROGRAM, (work.path() / "tall.png").string(), "--out", out.string(),
                                    "--native", "--no-pictures"},
                                   work.path(),
                                   {"QBV_CAPTURE_HOLD=host and module", "QBV_CAPTURE_RESUME=" + resume.string()});
        ASSERT_TRUE(tool.waitFor("qbv-capture: held at host and module", {}, std::chrono::seconds(120)))
            << tool.errorsSoFar();
        fs::path build;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename().string().rfind(verify::buildFolderPrefix, 0) == 0) build = entry.path();
        }
        ASSERT_FALSE(build.empty()) << "no build folder in " << out;
        if (c.file) {
            fs::remove(build / c.blocked);
            tooltest::writeBytes(build / c.blocked, {'x'});
        } else {
            fs::create_directory(build / c.blocked);
        }
        std::ofstream(resume) << 'r';
        const auto run = tool.finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << describeRun(run);
        std::string says = c.says;
        for (std::size_t at; (at = says.find("BUILD")) != std::string::npos;) says.replace(at, 5, build.string());
        for (std::size_t at; (at = says.find("IMAGE")) != std::string::npos;) {
            says.replace(at, 5, (work.path() / "tall.png").string());
        }
        EXPECT_EQ(run.err, "qbv-capture: held at host and module\n" + says + "qbv-capture: the earlier capture in " +
                               out.string() + " is as it was\n");
        EXPECT_EQ(contents(out.parent_path()), before) << describeRun(run);
    }
}

} // namespace
