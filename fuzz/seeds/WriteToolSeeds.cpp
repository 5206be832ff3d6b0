// Writes the seed corpora of the tool readers' fuzzers: small files of every
// kind each reader takes, and the hostile files of the decoding tests.
//
//   fuzz_write_tool_seeds <directory>     (fuzz/corpus: one folder a target)
//
// Findings kept as regression inputs live beside the seeds under names of
// their own; this program leaves them alone.
#include <tiffio.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/capture-folder/ManifestText.h"
#include "tools/document/DocumentFile.h"
#include "tools/host-program/HostReport.h"
#include "tools/imaging/WritePng.h"
#include "tools/imaging/WriteTiff.h"

namespace {

namespace fs = std::filesystem;

// Eight is the smallest side at which an interlaced PNG has pixels in each of its seven passes:
// the second pass starts at column 4 and the third at row 4. It also keeps packed rows whole: 4
// bytes at 4 bits a sample, 2 bytes at 2 bits.
constexpr std::uint32_t side = 8;

// Goes through a file because the writer takes a path. `samplesPerPixel` and `sixteen` must agree
// with `layout` (rgb16 goes with 3 and true); nothing here checks that they do.
std::vector<std::uint8_t> pngOf(imaging::PngLayout layout, std::uint32_t samplesPerPixel, bool sixteen) {
    TempDirectory folder;
    const auto samples = sixteen ? tooltest::patternSamples16(side, side, samplesPerPixel)
                                 : tooltest::patternSamples(side, side, samplesPerPixel);
    imaging::writePng(folder.path() / "seed.png", side, side, layout, samples);
    return tooltest::readBytes(folder.path() / "seed.png");
}

// `components` is 1 for gray or 3 for RGB and also sets the samples per pixel of the pattern.
// Callers that want no Exif block pass an empty `app1`.
std::vector<std::uint8_t> jpegOf(int components, const std::vector<std::uint8_t>& app1, bool progressive) {
    TempDirectory folder;
    tooltest::writeJpeg(folder.path() / "seed.jpg", side, side, components,
                        tooltest::patternSamples(side, side, static_cast<std::uint32_t>(components)), app1,
                        progressive);
    return tooltest::readBytes(folder.path() / "seed.jpg");
}

// A baseline RGB JPEG of `side` x `side` pixels of one colour, its Huffman
// tables made for it: some two bits a block, so that more than two
// megapixels (decoded in bands side by side) fit in the fuzzer's 16 kB.
std::vector<std::uint8_t> flatJpeg(std::uint32_t flatSide) {
    jpeg_compress_struct info{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // through it. libjpeg's standard handler ends the process on an error, so the calls below have
    // no results to test and such an error does not reach main's catch.
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null makes jpeg_mem_dest allocate the buffer itself and replace it as it
    // grows. `out` and `size` hold their final values only after jpeg_finish_compress.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = flatSide;
    info.image_height = flatSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set above; it also resets the coding options, so
    // optimize_coding has to be set after it.
    jpeg_set_defaults(&info);
    // Gathers the statistics first and writes the tables and data at the end. With the default
    // half-size chroma, 1500 x 1500 pixels are 94 x 94 units of 16 x 16, six blocks each: 53,016
    // blocks, about 13 kB at two bits a block.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // One row serves for the whole picture, since all its rows are the same; three samples of 140
    // a pixel.
    const std::vector<std::uint8_t> row(std::size_t{flatSide} * 3, 140);
    // jpeg_write_scanlines advances next_scanline by the rows it took, which is what ends the
    // loop.
    while (info.next_scanline < flatSide) {
        // libjpeg's row type is not const, though the compressor only reads the samples.
        auto* samples = const_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&info, &samples, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied before the free: the buffer belongs to the caller, and jpeg_destroy_compress does not
    // release it.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Takes the description by value, so a caller may go on changing its own copy for the next seed.
std::vector<std::uint8_t> tiffOf(imaging::TiffPixels pixels) {
    TempDirectory folder;
    imaging::writeTiff(folder.path() / "seed.tif", pixels);
    return tooltest::readBytes(folder.path() / "seed.tif");
}

// Neither 21 nor 19 is a multiple of 16, as TIFF tile sides must be, so a tiled file made from the
// default size has tiles that reach past the picture's edge.
imaging::TiffPixels pixelsOf(std::uint16_t photometric, std::uint16_t samplesPerPixel, std::uint32_t width = 21,
                             std::uint32_t height = 19) {
    return tooltest::tiffOf(width, height, photometric, samplesPerPixel,
                            tooltest::patternSamples(width, height, samplesPerPixel));
}

// The header of an ICC profile: its size, 'acsp', the colour space at 16.
std::vector<std::uint8_t> profileHeader(const char* space) {
    std::vector<std::uint8_t> icc(128, 0);
    // The size field is big-endian in bytes 0 to 3, so 128 in the last of them means 128 bytes:
    // the header alone, with no tag table after it.
    icc[3] = 128;
    // Exactly four characters are read, so a shorter name is padded by the caller, as in "RGB ".
    std::copy(space, space + 4, icc.begin() + 16);
    std::copy("acsp", "acsp" + 4, icc.begin() + 36);
    return icc;
}

std::vector<std::uint8_t> textOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Rows of `rowBytes` packed bytes each, taken from `bytes`, every row with filter 0.
std::vector<std::uint8_t> packedRows(const std::vector<std::uint8_t>& bytes, std::uint32_t rows, std::size_t rowBytes) {
    // `bytes` must hold at least rows * rowBytes bytes, as nothing wraps round here; the 4-bit
    // picture takes 8 * 4 = 32.
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < rows; ++y) {
        out.push_back(0);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                   bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    return out;
}

// The seven passes of a `side` x `side` image of 2-bit samples, each row filter 0 and bytes from `bytes`.
std::vector<std::uint8_t> interlacedPackedRows(const std::vector<std::uint8_t>& bytes) {
    // Each entry is first column, first row, column step, row step.
    static constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<std::uint8_t> out;
    std::size_t from = 0;
    for (const auto& pass : passes) {
        // Rounds up the number of steps that fit: the pass {2, 0, 4, 4} has (8 - 2 + 3) / 4 = 2
        // columns, at 2 and 6. The comparison comes first because the unsigned subtraction would
        // wrap if the pass began beyond the picture.
        const std::uint32_t columns = side > pass[0] ? (side - pass[0] + pass[2] - 1) / pass[2] : 0;
        const std::uint32_t rows = side > pass[1] ? (side - pass[1] + pass[3] - 1) / pass[3] : 0;
        // A pass without columns has no rows in the stream, not even their filter bytes; a pass
        // without rows is skipped by the loop below.
        if (columns == 0) continue;
        // Two bits a sample, rounded up to whole bytes: 1 column takes 1 byte, 8 columns take 2.
        // Each pass row starts on a byte of its own.
        const std::size_t rowBytes = (columns * 2 + 7) / 8;
        // `from` runs on across the passes, so each row continues in `bytes` where the one before
        // it stopped.
        for (std::uint32_t r = 0; r < rows; ++r, from += rowBytes) {
            out.push_back(0);
            // The remainder starts `bytes` again from its beginning when it runs out, so any
            // length but 0 will do.
            for (std::size_t i = 0; i < rowBytes; ++i) out.push_back(bytes[(from + i) % bytes.size()]);
        }
    }
    return out;
}

// One file to write: `target` is the folder under the corpus directory and `name` the file in it.
// Both point at string literals, so they outlive any copy or move of the seed.
struct Seed {
    const char* target;
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Seed> imageSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](const char* name, std::vector<std::uint8_t> bytes) {
        seeds.push_back({"decode_image", name, std::move(bytes)});
    };
    add("png-gray8", pngOf(imaging::PngLayout::gray8, 1, false));
    add("png-rgb8", pngOf(imaging::PngLayout::rgb8, 3, false));
    add("png-rgba8", pngOf(imaging::PngLayout::rgba8, 4, false));
    add("png-gray16", pngOf(imaging::PngLayout::gray16, 1, true));
    add("png-rgb16", pngOf(imaging::PngLayout::rgb16, 3, true));
    add("png-rgba-interlaced",
        tooltest::pngBytes(side, side, 8, 6, true,
                           tooltest::storedPngRows(side, side, 4, tooltest::patternSamples(side, side, 4), true)));
    // Kinds whose rows are delivered through libpng's transforms: a palette
    // of 4 bits with tRNS, gray of 2 bits with tRNS and interlaced, 16-bit RGB with tRNS.
    const std::vector<std::uint8_t> packed = tooltest::patternSamples(side, side, 2);
    std::vector<std::uint8_t> colours;
    // Sixteen entries of three bytes, so each value a 4-bit sample can take has a colour; the
    // largest byte is 47 * 5 = 235.
    for (int i = 0; i < 16 * 3; ++i) colours.push_back(static_cast<std::uint8_t>(i * 5));
    // Only the first four palette entries get an alpha here; PNG takes the remaining twelve as
    // opaque.
    add("png-palette4-trns", tooltest::pngBytes(side, side, 4, 3, false, packedRows(packed, side, side / 2), 9,
                                                {{"PLTE", colours}, {"tRNS", {0, 128, 255, 7}}}));
    // For gray, tRNS is one big-endian 16-bit sample value: level 2 of 0 to 3 is the transparent
    // one.
    add("png-gray2-trns-interlaced",
        tooltest::pngBytes(side, side, 2, 0, true, interlacedPackedRows(packed), 9, {{"tRNS", {0, 2}}}));
    // Six one-byte samples stand for three 16-bit ones. The tRNS bytes name one transparent
    // colour: 37, 90 and 258.
    add("png-rgb16-trns",
        tooltest::pngBytes(side, side, 16, 2, false,
                           tooltest::storedPngRows(side, side, 6, tooltest::patternSamples(side, side, 6), false), 9,
                           {{"tRNS", {0, 37, 0, 90, 1, 2}}}));
    add("jpeg-rgb-flat-1500-square-in-bands", flatJpeg(1500));
    add("jpeg-rgb", jpegOf(3, {}, false));
    add("jpeg-gray", jpegOf(1, {}, false));
    add("jpeg-rgb-progressive", jpegOf(3, {}, true));
    add("jpeg-exif-orientation-6", jpegOf(3, tooltest::exifWithOrientation(6, false), false));
    add("jpeg-exif-orientation-3-big-endian", jpegOf(1, tooltest::exifWithOrientation(3, true), true));
    add("tiff-rgb", tiffOf(pixelsOf(PHOTOMETRIC_RGB, 3)));
    auto rgba = pixelsOf(PHOTOMETRIC_RGB, 4);
    // Counts the samples beyond the colour ones: 3 + 1 makes the 4 a pixel given above.
    rgba.extraSamples = 1;
    add("tiff-rgba", tiffOf(rgba));
    rgba.extraKind = EXTRASAMPLE_ASSOCALPHA;
    rgba.orientation = 6;
    add("tiff-rgba-premultiplied-orientation-6", tiffOf(rgba));
    auto tiled = pixelsOf(PHOTOMETRIC_RGB, 3);
    tiled.tiled = true;
    add("tiff-rgb-tiled", tiffOf(tiled));
    auto cmyk = pixelsOf(PHOTOMETRIC_SEPARATED, 4);
    cmyk.icc = profileHeader("CMYK");
    add("tiff-cmyk-profile-header", tiffOf(cmyk));
    // Four inks and one extra sample. At 17 x 17 the picture is one pixel beyond a multiple of 16
    // both ways.
    auto planar = pixelsOf(PHOTOMETRIC_SEPARATED, 5, 17, 17);
    planar.extraSamples = 1;
    planar.separatePlanes = true;
    planar.tiled = true;
    // Names a colour space other than the file's own inks, unlike the CMYK seed before it.
    planar.icc = profileHeader("RGB ");
    add("tiff-cmyka-tiled-planes-rgb-profile", tiffOf(planar));
    // tooltest::tiffOf only describes the picture; the tiffOf of this file turns such a
    // description into bytes. The depth is set separately and must match the two-byte samples.
    auto gray16 = tooltest::tiffOf(side, side, PHOTOMETRIC_MINISBLACK, 1, tooltest::patternSamples16(side, side, 1));
    gray16.bitsPerSample = 16;
    add("tiff-gray16", tiffOf(gray16));
    // Written entry by entry as tag, field type (3 for 16-bit, 4 for 32-bit) and values. The strip
    // starts at 8, just after the TIFF header, and holds 4 * 4 = 16 one-byte indexes. The colour
    // map is 256 reds, then greens, then blues, here all alike.
    std::vector<tooltest::TiffEntry> palette = {
        {TIFFTAG_IMAGEWIDTH, 4, {4}},
        {TIFFTAG_IMAGELENGTH, 4, {4}},
        {TIFFTAG_BITSPERSAMPLE, 3, {8}},
        {TIFFTAG_COMPRESSION, 3, {COMPRESSION_NONE}},
        {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_PALETTE}},
        {TIFFTAG_SAMPLESPERPIXEL, 3, {1}},
        {TIFFTAG_ROWSPERSTRIP, 4, {4}},
        {TIFFTAG_STRIPOFFSETS, 4, {8}},
        {TIFFTAG_STRIPBYTECOUNTS, 4, {16}},
        {TIFFTAG_COLORMAP, 3, std::vector<std::uint32_t>(3 * 256, 0x4000)},
    };
    add("tiff-palette", tooltest::tiffBytes(palette, tooltest::patternSamples(4, 4, 1)));
    // Headers that claim what the file does not hold.
    add("hostile-png-claims-16384-square",
        tooltest::pngBytes(16384, 16384, 16, 6, false, std::vector<std::uint8_t>(2 * (1 + 16384 * 8), 0)));
    add("hostile-jpeg-progressive-claims-16384-square", tooltest::withJpegFrameSize(jpegOf(3, {}, true), 16384, 16384));
    // One tile covers the whole 16000 x 16000 picture, so a single offset and byte count are
    // enough. Unpacked, that tile would be 32768 * 32768 * 3 bytes, some 3.2 billion, against the
    // 64 bytes present.
    std::vector<tooltest::TiffEntry> tile = {
        {TIFFTAG_IMAGEWIDTH, 4, {16000}},
        {TIFFTAG_IMAGELENGTH, 4, {16000}},
        {TIFFTAG_BITSPERSAMPLE, 3, {8}},
        {TIFFTAG_COMPRESSION, 3, {COMPRESSION_ADOBE_DEFLATE}},
        {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_RGB}},
        {TIFFTAG_SAMPLESPERPIXEL, 3, {3}},
        {TIFFTAG_TILEWIDTH, 4, {32768}},
        {TIFFTAG_TILELENGTH, 4, {32768}},
        {TIFFTAG_TILEOFFSETS, 4, {8}},
        {TIFFTAG_TILEBYTECOUNTS, 4, {64}},
    };
    add("hostile-tiff-one-32768-tile", tooltest::tiffBytes(tile, std::vector<std::uint8_t>(64, 0)));
    return seeds;
}

std::vector<Seed> documentSeeds() {
    std::vector<Seed> seeds;
    document::ImageDocument gray;
    gray.imageMode = document::modeGrayscale;
    // Two by three pixels, so the one plane below holds six samples.
    gray.bounds = VRect{0, 0, 2, 3};
    gray.channelTypes = {document::channelGray};
    gray.colourPlanes = {{1, 2, 3, 4, 5, 6}};
    seeds.push_back({"document_file", "gray8", document::encodeDocument(gray)});
    document::ImageDocument rgb;
    rgb.imageMode = document::modeRgb;
    rgb.depth = 16;
    // A 2 x 2 area that starts at a negative coordinate. At 16 bits each plane, the transparency
    // included, takes 4 * 2 = 8 bytes, while the selection stays at one byte a pixel.
    rgb.bounds = VRect{-1, 5, 1, 7};
    rgb.channelTypes = {document::channelRed, document::channelGreen, document::channelBlue};
    rgb.colourPlanes = std::vector<std::vector<std::uint8_t>>(3, std::vector<std::uint8_t>(8, 0x5A));
    rgb.transparency = std::vector<std::uint8_t>(8, 0xFF);
    rgb.selection = std::vector<std::uint8_t>{0, 128, 255, 7};
    rgb.icc = profileHeader("RGB ");
    seeds.push_back({"document_file", "rgb16-transparency-selection-profile", document::encodeDocument(rgb)});
    document::ImageDocument cmyk;
    cmyk.imageMode = document::modeCmyk;
    cmyk.bounds = VRect{0, 0, 1, 1};
    cmyk.channelTypes = {document::channelCyan, document::channelMagenta, document::channelYellow,
                         document::channelBlack};
    cmyk.colourPlanes = {{255}, {0}, {128}, {64}};
    cmyk.icc = profileHeader("CMYK");
    seeds.push_back({"document_file", "cmyk8-profile", document::encodeDocument(cmyk)});
    return seeds;
}

std::vector<Seed> reportSeeds() {
    hostprogram::HostReport success;
    success.width = 43;
    success.height = 34;
    success.moduleNanoseconds = 123456;
    success.documentNanoseconds = 789;
    success.srgbProfile = "/usr/share/color/icc/sRGB.icc";
    success.srgbProfileOrigin = "debian";
    hostprogram::HostReport failure;
    failure.result = -30904;
    // A backslash, a two-byte UTF-8 character and a line break, so the report text has to carry
    // more than plain words; the tab in the second violation does the same for that list.
    failure.message = "Cannot write output\\ file\xC3\xA9\n";
    failure.dirty = 1;
    failure.contractsKept = false;
    failure.violations = {"a descriptor was not disposed", "tab\there"};
    // Both strips start as copies of the plain success, which itself keeps its default strip
    // number; the reports are then joined in strip order into one text.
    hostprogram::HostReport first = success;
    first.strip = 1;
    hostprogram::HostReport second = success;
    second.strip = 2;
    second.height = 1;
    return {
        {"host_report", "success", textOf(hostprogram::formatHostReport(success))},
        {"host_report", "failure-with-violations", textOf(hostprogram::formatHostReport(failure))},
        {"host_report", "two-strips",
         textOf(hostprogram::formatHostReport(first) + hostprogram::formatHostReport(second))},
    };
}

std::vector<Seed> recordSeeds() {
    // In the raw strings the backslash escapes stay as written, for the JSON reader to decode; in
    // the ordinary string of the spaced record, \n and \t are real white space.
    return {
        {"result_record", "module-record", textOf(R"({"ok":true,"width":43,"height":34,"protocol":1})")},
        {"result_record", "largest-capture", textOf(R"({"ok":true,"width":4096,"height":4096,"protocol":1})")},
        {"result_record", "whole-in-strips", textOf(R"({"ok":true,"width":10000,"height":10000,"protocol":1})")},
        {"result_record", "other-order-and-spaces",
         textOf(" {\"protocol\" : 1, \"height\":2,\n\t\"width\":3, \"ok\":true} ")},
        {"result_record", "extra-key-escapes",
         textOf(
             R"({"ok":true,"width":1,"height":1,"protocol":1,"note":"\u00e9\ud83d\ude00\n","list":[null,false,-0.5e+3]})")},
        {"result_record", "refused", textOf(R"({"ok":false,"width":0,"height":0,"protocol":1})")},
    };
}

std::vector<Seed> manifestSeeds() {
    capturefolder::CaptureManifest one;
    one.tool = "qbv-capture 1.0.0";
    one.image = {"photo.png", 1234567};
    one.region = {0, 0, 384, 256};
    // Has the form of a checksum, 32 hexadecimal digits, but is not computed from any file.
    const std::string sum(32, 'a');
    // The sizes fit the 384 x 256 region: four bytes a pixel make 393216, one byte makes 98304,
    // and 49 is the length of the module's record for that width and height.
    one.files = {{"source.rgba", 393216, sum},
                 {"selection.mask", 98304, sum},
                 {"native-result.json", 49, sum},
                 {"source.png", 1000, sum},
                 {"selection.png", 100, sum}};
    capturefolder::CaptureManifest strips = one;
    // An image read from a pipe has no size to record, so the optional stays empty.
    strips.image = {"/dev/fd/63", std::nullopt};
    strips.mask = capturefolder::ManifestInput{"mask \xC3\xA9.png", 77};
    strips.region = {-5, 2, 10000, 10002};
    // Replaces the list copied from `one`, so the two PNG entries are gone. The strip's sizes are
    // those of 4096 x 4096 pixels at four bytes and at one.
    strips.files = {{"source.rgba", 400000000, sum},
                    {"selection.mask", 100000000, sum},
                    {"native-result.json", 54, sum},
                    {"strips/0001/source.rgba", 67108864, std::string(32, '0')},
                    {"strips/0001/selection.mask", 16777216, std::string(32, 'f')},
                    {"strips/0001/native-result.json", 53, sum}};
    return {
        {"capture_manifest", "one-piece-with-pictures", textOf(capturefolder::manifestText(one))},
        {"capture_manifest", "strips-mask-image-from-a-pipe", textOf(capturefolder::manifestText(strips))},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_write_tool_seeds <corpus directory>\n");
        return 2;
    }
    try {
        // All seeds are built before the first is written, so an exception while building them
        // leaves the corpus directory as it was.
        std::vector<Seed> seeds = imageSeeds();
        for (auto* more : {documentSeeds, reportSeeds, recordSeeds, manifestSeeds}) {
            // The returned vector lives until the loop ends, so its seeds can be moved out.
            for (Seed& seed : more()) seeds.push_back(std::move(seed));
        }
        for (const Seed& seed : seeds) {
            const fs::path folder = fs::path(argv[1]) / seed.target;
            // Succeeds without change when the folder is already there, as it is from the second
            // seed of a target on.
            fs::create_directories(folder);
            tooltest::writeBytes(folder / seed.name, seed.bytes);
        }
        std::printf("%zu seeds written under %s\n", seeds.size(), argv[1]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_write_tool_seeds: %s\n", error.what());
        return 1;
    }
}
