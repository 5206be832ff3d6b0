// The host program's run: a document read from a document file, the request
// built from its command line, the module (linked in natively, the .8be in
// the Windows build) called once, and the host's report.
#include <gtest/gtest.h>

#include "simhost/PercentEncoding.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#include "tools/host-program/Announcement.h"
#include "tools/host-program/HostCommandLine.h"
#include "tools/host-program/HostReport.h"
#include "tools/host-program/HostRun.h"

namespace {

using document::ImageDocument;

// Fills a plane with a repeating but position-dependent pattern, reduced to a byte. With width 5,
// i / 5 is the row, so neighbours differ by 31, or by 34 across a row end. Seed 1 starts at 71 and
// has 229 at index 5 (155 + 71 + 3). The 20 bytes of a 5 x 4 plane are all different, and seeds 1
// to 5 differ at each position, so a shifted pixel or swapped plane shows up in the comparisons.
std::vector<std::uint8_t> plane(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed * 71 + (i / 5) * 3);
    }
    return bytes;
}

// A 5 x 4 RGB document with transparency and selection, through a file.
ImageDocument rgbDocumentFromFile(const TempDirectory& folder) {
    // VRect takes top, left, bottom, right, so {0, 0, 4, 5} is 4 rows of 5 columns. The regions on
    // the command line run left, top, right, bottom instead; the same area there is {0, 0, 5, 4}.
    // Each plane holds 20 bytes, one per pixel.
    ImageDocument document;
    document.imageMode = document::modeRgb;
    document.bounds = VRect{0, 0, 4, 5};
    document.channelTypes = {1, 2, 3};
    document.colourPlanes = {plane(20, 1), plane(20, 2), plane(20, 3)};
    document.transparency = plane(20, 4);
    document.selection = plane(20, 5);
    const auto path = folder.path() / "document.qbvdoc";
    // The document goes through the writer and the reader, so the tests compare against what was
    // read back. The file also stays in the folder under this name, which the mapped test relies
    // on when it opens it again.
    document::writeDocumentFile(path, document);
    return document::readDocumentFile(path);
}

// Sets just what a single capture needs: the output folder, in its percent-encoded form. The
// document is handed to the run as an object, so its path is a mere placeholder. Region, dirty and
// selection keep their defaults unless a test changes them.
hostprogram::HostCommandLine commandLineFor(const TempDirectory& out) {
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "unused";
    commandLine.encodedOutputDirectory = out.encodedPath();
    return commandLine;
}

TEST(HostRun, WholeDocumentByDefaultWithEveryPlaneInItsLane) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    const auto report = hostprogram::runModuleOnDocument(modulePluginMain(), document, commandLineFor(folder));
    // An assertion that ends the test, since the files read below are expected only after a
    // successful call; the module's message is printed with the failure.
    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(report.contractsKept);
    EXPECT_EQ(report.width, 5);
    EXPECT_EQ(report.height, 4);
    EXPECT_EQ(report.dirty, 0);
    EXPECT_GT(report.moduleNanoseconds, 0);
    const auto rgba = readFileBytes(folder.path() / "source.rgba");
    const auto mask = readFileBytes(folder.path() / "selection.mask");
    ASSERT_EQ(rgba.size(), 80u);
    ASSERT_EQ(mask.size(), 20u);
    // Planes are separate in the document but interleaved in source.rgba: pixel p takes bytes 4p
    // to 4p + 3 as red, green, blue and transparency. Pixel 7 is at bytes 28 to 31. The mask keeps
    // one byte per pixel.
    for (std::size_t p = 0; p < 20; ++p) {
        EXPECT_EQ(rgba[4 * p + 0], document.colourPlanes[0][p]) << p;
        EXPECT_EQ(rgba[4 * p + 1], document.colourPlanes[1][p]) << p;
        EXPECT_EQ(rgba[4 * p + 2], document.colourPlanes[2][p]) << p;
        EXPECT_EQ(rgba[4 * p + 3], (*document.transparency)[p]) << p;
        EXPECT_EQ(mask[p], (*document.selection)[p]) << p;
    }
    const auto record = readFileBytes(folder.path() / "native-result.json");
    // The whole record is compared as text, so a change in field order, spacing or a trailing line
    // end fails here too.
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":5,"height":4,"protocol":1})");
}

// The host program's own way: the file mapped, the channels reading its
// planes in place, whole and in strips.
TEST(HostRun, MappedDocumentFileIsReadInPlace) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    // Declared after the folder, so the mapping is destroyed before the folder that holds its
    // file. The document read by the helper serves as the expected values.
    const document::MappedDocument mapped(folder.path() / "document.qbvdoc");
    TempDirectory whole;
    const auto report = hostprogram::runModuleOnDocument(modulePluginMain(), mapped, commandLineFor(whole));
    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(report.contractsKept);
    TempDirectory strips[2];
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "unused";
    // Sides are left, top, right, bottom, with right and bottom exclusive: rows 0 to 2 in the
    // first strip and row 3 in the second, which gives 60 and 20 bytes of RGBA.
    commandLine.strips = {{{0, 0, 5, 3}, strips[0].encodedPath()}, {{0, 3, 5, 4}, strips[1].encodedPath()}};
    EXPECT_TRUE(hostprogram::runStripsOnDocument(
        modulePluginMain(), mapped, commandLine,
        [](const hostprogram::HostReport& strip) { EXPECT_EQ(strip.result, 0) << strip.message; }));
    auto rgba = readFileBytes(strips[0].path() / "source.rgba");
    const auto last = readFileBytes(strips[1].path() / "source.rgba");
    // Appending the second strip gives the whole picture because both strips have the document's
    // full width and rows are stored from top to bottom.
    rgba.insert(rgba.end(), last.begin(), last.end());
    const auto wholeRgba = readFileBytes(whole.path() / "source.rgba");
    EXPECT_EQ(rgba, wholeRgba);
    // The equality above would also hold for two empty files; the size check rules that out before
    // the pixels are indexed.
    ASSERT_EQ(wholeRgba.size(), 80u);
    const auto mask = readFileBytes(whole.path() / "selection.mask");
    ASSERT_EQ(mask.size(), 20u);
    for (std::size_t p = 0; p < 20; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(wholeRgba[4 * p + c], document.colourPlanes[c][p]) << p;
        }
        EXPECT_EQ(wholeRgba[4 * p + 3], (*document.transparency)[p]) << p;
        EXPECT_EQ(mask[p], (*document.selection)[p]) << p;
    }
}

TEST(HostRun, RegionDirtyAndSelectionKeyComeFromTheCommandLine) {
    struct Case {
        const char* name;
        hostprogram::SelectionKey selection;
        bool maskRead; // whether selection.mask holds the document's selection
    };
    const Case cases[] = {
        {"pSel true", hostprogram::SelectionKey::yes, true},
        {"pSel false", hostprogram::SelectionKey::no, false},
        {"pSel absent, which means true", hostprogram::SelectionKey::absent, true},
    };
    // Each case has a fresh folder, so the files that are read cannot be left from the case
    // before.
    for (const Case& c : cases) {
        TempDirectory folder;
        const ImageDocument document = rgbDocumentFromFile(folder);
        auto commandLine = commandLineFor(folder);
        commandLine.region = toolcommon::Region{1, 2, 4, 4}; // 3 x 2 from column 1, row 2
        commandLine.dirty = true;
        commandLine.selection = c.selection;
        const auto report = hostprogram::runModuleOnDocument(modulePluginMain(), document, commandLine);
        ASSERT_EQ(report.result, 0) << c.name << ": " << report.message;
        EXPECT_EQ(report.dirty, 1) << c.name;
        EXPECT_EQ(report.width, 3) << c.name;
        EXPECT_EQ(report.height, 2) << c.name;
        const auto rgba = readFileBytes(folder.path() / "source.rgba");
        const auto mask = readFileBytes(folder.path() / "selection.mask");
        ASSERT_EQ(rgba.size(), 24u) << c.name;
        ASSERT_EQ(mask.size(), 6u) << c.name;
        for (std::size_t y = 0; y < 2; ++y) {
            for (std::size_t x = 0; x < 3; ++x) {
                // Maps a pixel of the region to its index in the full planes, whose rows are 5
                // wide, while the output rows are 3 wide. The first pixel (0, 0) comes from 2 * 5
                // + 1 = 11 and goes to 0; the last (2, 1) comes from 3 * 5 + 3 = 18 and goes to 5.
                const std::size_t from = (y + 2) * 5 + (x + 1);
                const std::size_t to = y * 3 + x;
                EXPECT_EQ(rgba[4 * to], document.colourPlanes[0][from]) << c.name;
                // With the selection key false the mask file is still written at full size, but
                // filled with 255 instead of the document's selection bytes.
                EXPECT_EQ(mask[to], c.maskRead ? (*document.selection)[from] : 255) << c.name;
            }
        }
    }
}

// Strips of the 5 x 4 document, rows 0-1, 2 and 3, each into its own folder:
// one document for all, each strip's report handed on as its call returns.
TEST(HostRun, StripsAreCapturedInOrderEachIntoItsFolder) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    TempDirectory strips[3];
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "unused";
    // First row and the row after the last, so the height is the difference: 2, 1 and 1 rows. The
    // strips meet without gap or overlap.
    const std::int32_t rows[][2] = {{0, 2}, {2, 3}, {3, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        commandLine.strips.push_back({{0, rows[i][0], 5, rows[i][1]}, strips[i].encodedPath()});
    }
    std::vector<hostprogram::HostReport> reports;
    EXPECT_TRUE(hostprogram::runStripsOnDocument(
        modulePluginMain(), document, commandLine, [&](const hostprogram::HostReport& report) {
            // the strip's files are there when its report comes
            EXPECT_TRUE(std::filesystem::exists(strips[reports.size()].path() / "native-result.json"));
            // Added after the check above, because until then reports.size() is the index of the
            // strip being reported: 0 during the first callback, 1 during the second.
            reports.push_back(report);
        }));
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Strips are numbered from 1 in the reports, while the index here starts at 0.
        EXPECT_EQ(reports[i].strip, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(reports[i].result, 0) << reports[i].message;
        EXPECT_TRUE(reports[i].contractsKept);
        EXPECT_EQ(reports[i].width, 5);
        EXPECT_EQ(reports[i].height, rows[i][1] - rows[i][0]);
        const auto rgba = readFileBytes(strips[i].path() / "source.rgba");
        const auto mask = readFileBytes(strips[i].path() / "selection.mask");
        // Index in the full planes of the strip's first pixel. The third strip starts at row 3, so
        // its pixel p is compared with index 15 + p.
        const std::size_t first = static_cast<std::size_t>(rows[i][0]) * 5;
        ASSERT_EQ(mask.size(), static_cast<std::size_t>(reports[i].height) * 5);
        for (std::size_t p = 0; p < mask.size(); ++p) {
            EXPECT_EQ(rgba[4 * p + 2], document.colourPlanes[2][first + p]) << i << " " << p;
            EXPECT_EQ(mask[p], (*document.selection)[first + p]) << i << " " << p;
        }
    }
}

TEST(HostRun, FirstStripThatFailsEndsTheRun) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    TempDirectory first;
    TempDirectory third;
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "unused";
    // The second strip's output folder does not exist, which makes its capture fail between two
    // strips that could succeed.
    commandLine.strips = {{{0, 0, 5, 2}, first.encodedPath()},
                          {{0, 2, 5, 3}, simhost::percentEncode(utf8Path(folder.path() / "missing"))},
                          {{0, 3, 5, 4}, third.encodedPath()}};
    std::vector<hostprogram::HostReport> reports;
    EXPECT_FALSE(
        hostprogram::runStripsOnDocument(modulePluginMain(), document, commandLine,
                                         [&](const hostprogram::HostReport& report) { reports.push_back(report); }));
    // The failing strip is reported as well, so its message reaches the caller. The third has no
    // report and its folder stays empty, while the first strip's files are kept.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].result, 0);
    EXPECT_EQ(reports[1].strip, 2);
    EXPECT_EQ(reports[1].result, -30904);
    EXPECT_EQ(reports[1].message, "Cannot create output");
    EXPECT_TRUE(std::filesystem::exists(first.path() / "native-result.json"));
    EXPECT_TRUE(std::filesystem::is_empty(third.path()));
}

// A stand-in for the module that succeeds and writes a field of the record
// that no call may write: a capture that breaks the host's contract.
int contractBreakerCalls = 0;
// Reports success through the result, so that the broken contract is the one thing that can end
// the run. The counter tells how often the host called it.
void breaksAContract(std::int16_t, ExportRecord* exportRecord, std::intptr_t*, std::int16_t* result) {
    ++contractBreakerCalls;
    exportRecord->reserved[0] = 1;
    *result = 0;
}

TEST(HostRun, FirstStripThatBreaksAContractEndsTheRun) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    TempDirectory strips[2];
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "unused";
    commandLine.strips = {{{0, 0, 5, 2}, strips[0].encodedPath()}, {{0, 2, 5, 4}, strips[1].encodedPath()}};
    std::vector<hostprogram::HostReport> reports;
    // The counter is a global and outlives the test, so it is set back in case the test runs more
    // than once in the same process.
    contractBreakerCalls = 0;
    EXPECT_FALSE(
        hostprogram::runStripsOnDocument(&breaksAContract, document, commandLine,
                                         [&](const hostprogram::HostReport& report) { reports.push_back(report); }));
    EXPECT_EQ(contractBreakerCalls, 1);
    ASSERT_EQ(reports.size(), 1u);
    // The result is 0, yet the run returned false after a single call: a strip counts as good when
    // its result is 0 and its contracts were kept.
    EXPECT_EQ(reports[0].result, 0);
    EXPECT_FALSE(reports[0].contractsKept);
}

TEST(HostRun, DocumentsTheModuleRefusesComeBackWithItsMessage) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t depth;
        std::size_t channels;
    };
    // The grayscale case has an accepted depth but a refused mode; the other two have accepted
    // modes but a refused depth.
    const Case cases[] = {
        {"8-bit grayscale", document::modeGrayscale, 8, 1},
        {"16-bit RGB", document::modeRgb, 16, 3},
        {"16-bit CMYK", document::modeCmyk, 16, 4},
    };
    for (const Case& c : cases) {
        TempDirectory folder;
        ImageDocument document;
        document.imageMode = c.mode;
        document.depth = c.depth;
        document.bounds = VRect{0, 0, 2, 3};
        for (std::size_t i = 0; i < c.channels; ++i) {
            document.channelTypes.push_back(static_cast<std::int16_t>(c.mode == document::modeGrayscale ? 0 : i + 1));
            // The bounds are 2 rows of 3 columns, so 6 pixels. A 16-bit sample takes two bytes,
            // which makes each plane 12 bytes long instead of 6.
            document.colourPlanes.push_back(plane(6 * static_cast<std::size_t>(c.depth / 8), static_cast<unsigned>(i)));
        }
        auto commandLine = commandLineFor(folder);
        // These documents are given no selection plane, so the selection is switched off and the
        // mode or depth is what gets refused.
        commandLine.selection = hostprogram::SelectionKey::no;
        const auto report = hostprogram::runModuleOnDocument(modulePluginMain(), document, commandLine);
        EXPECT_EQ(report.result, -30904) << c.name;
        EXPECT_EQ(report.message, "Native capture requires RGB or CMYK 8-bit") << c.name;
        // A refusal is an ordinary answer of the module: the result is not 0, but the contracts
        // are still kept, and no record is left in the folder.
        EXPECT_TRUE(report.contractsKept) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "native-result.json")) << c.name;
    }
}

// What the report stream held when PluginMain was entered, read by a stand-in
// for the module while the test captures that stream.
std::string printedBeforeTheCall;

// Fetching the captured text also ends the capture, so the string holds what was printed up to the
// moment of the call and nothing that the host prints afterwards.
void recordWhatWasPrinted(std::int16_t, ExportRecord*, std::intptr_t*, std::int16_t* result) {
    printedBeforeTheCall = testing::internal::GetCapturedStdout();
    *result = 0;
}

TEST(HostRun, CallOfPluginMainIsAnnouncedOnTheReportStreamBeforeItHappens) {
    TempDirectory folder;
    const ImageDocument document = rgbDocumentFromFile(folder);
    testing::internal::CaptureStdout();
    hostprogram::runModuleOnDocument(&recordWhatWasPrinted, document, commandLineFor(folder));
    // Flushed, on a line of its own, so that a crash in the call cannot lose it.
    EXPECT_EQ(printedBeforeTheCall, std::string(hostprogram::callingAnnouncement) + "\n");
}

TEST(HostRun, ReportSurvivesItsTextForm) {
    hostprogram::HostReport report;
    report.result = -30904;
    // A line end, a backslash and a lone byte above 127 in one message: the report is read by
    // lines, so these have to be escaped when written and restored when parsed. The tab in the
    // second violation tests the same.
    report.message = "line one\nback\\slash \xE9";
    report.dirty = 1;
    // More than 32 bits can hold, so a narrower type on the way out or back would change the
    // value.
    report.moduleNanoseconds = 1234567890123;
    report.documentNanoseconds = 98765;
    report.srgbProfile = "/usr/lib/wine srgb.icm";
    report.srgbProfileOrigin = "wine";
    report.width = 4096;
    report.height = 1;
    report.contractsKept = false;
    report.violations = {"call #3 ReleaseSuite: not held", "second\tline"};
    std::string text = hostprogram::formatHostReport(report);
    // A Windows program's standard output turns each line end into CR LF.
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Both forms have to give the same fields, so the parser must drop the CR before a line end
    // and not take it into a value such as the profile path.
    for (const std::string& form : {text, crlf}) {
        const auto back = hostprogram::parseHostReport(form);
        EXPECT_EQ(back.result, report.result);
        EXPECT_EQ(back.message, report.message);
        EXPECT_EQ(back.dirty, 1);
        EXPECT_EQ(back.moduleNanoseconds, report.moduleNanoseconds);
        EXPECT_EQ(back.documentNanoseconds, report.documentNanoseconds);
        EXPECT_EQ(back.srgbProfile, report.srgbProfile);
        EXPECT_EQ(back.srgbProfileOrigin, report.srgbProfileOrigin);
        EXPECT_EQ(back.width, 4096);
        EXPECT_EQ(back.height, 1);
        EXPECT_FALSE(back.contractsKept);
        EXPECT_EQ(back.violations, report.violations);
    }
    EXPECT_THROW(hostprogram::parseHostReport("qbv-host: cannot open document file x\n"), hostprogram::HostReportError);
    // Cut just before the width field, the text begins as a proper report but lacks its tail. It
    // is refused, not returned with default values.
    EXPECT_THROW(hostprogram::parseHostReport(text.substr(0, text.find("width="))), hostprogram::HostReportError);
}

// A run in strips prints one report after another; only the complete ones count.
TEST(HostRun, ReportsOfARunInStripsAreReadAsTheyComplete) {
    hostprogram::HostReport report;
    report.width = 10;
    report.height = 3;
    std::string text;
    for (std::int64_t strip = 1; strip <= 2; ++strip) {
        report.strip = strip;
        // The plain line before each report is not part of it; the parser has to pass over such
        // output to find the reports.
        text += "calling the module\n" + hostprogram::formatHostReport(report);
    }
    const auto both = hostprogram::parseHostReports(text);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].strip, 1);
    EXPECT_EQ(both[1].strip, 2);
    EXPECT_EQ(both[1].width, 10);
    // The second report still being written: only the first is complete.
    for (const std::size_t cut : {text.find("report_end=1", text.find("strip=2")), text.rfind("width=")}) {
        const auto first = hostprogram::parseHostReports(text.substr(0, cut));
        ASSERT_EQ(first.size(), 1u) << cut;
        EXPECT_EQ(first[0].strip, 1);
    }
    // Text without a report gives an empty list here, whereas parseHostReport throws on the same
    // text.
    EXPECT_TRUE(hostprogram::parseHostReports("qbv-host: cannot open document file x\n").empty());
}

TEST(HostRun, CommandLineSurvivesTheRoundTripAndRefusesNonsense) {
    hostprogram::HostCommandLine commandLine;
    commandLine.documentPath = "Z:/tmp/doc.qbvdoc";
    commandLine.encodedOutputDirectory = simhost::percentEncode("Z:/tmp/out dir/\xC3\xA9");
    // The limits of a 32-bit side; the lowest is written as a subtraction because 2147483648 does
    // not fit an int literal. Bottom lies above top here, and the parser still accepts it: it
    // checks the form and range of the numbers, not their order.
    commandLine.region = toolcommon::Region{-5, 0, 2147483647, -2147483647 - 1};
    commandLine.dirty = true;
    commandLine.selection = hostprogram::SelectionKey::absent;
    commandLine.modulePath = "C:/m.8be";
    // The colon, the space and each byte of the UTF-8 character are encoded, while the slashes
    // stay. The folder keeps this form through the round trip; parsing does not decode it.
    EXPECT_EQ(commandLine.encodedOutputDirectory, "Z%3A/tmp/out%20dir/%C3%A9");
    const auto back = hostprogram::parseArguments(hostprogram::toArguments(commandLine));
    EXPECT_EQ(back.documentPath, commandLine.documentPath);
    EXPECT_EQ(back.encodedOutputDirectory, commandLine.encodedOutputDirectory);
    ASSERT_TRUE(back.region.has_value());
    EXPECT_EQ(back.region->left, -5);
    EXPECT_EQ(back.region->right, 2147483647);
    EXPECT_EQ(back.region->bottom, -2147483647 - 1);
    EXPECT_TRUE(back.dirty);
    EXPECT_EQ(back.selection, hostprogram::SelectionKey::absent);
    EXPECT_EQ(back.modulePath, "C:/m.8be");

    // Each strip carries its own region and folder, so neither the single output directory nor the
    // single region is set, and the region must come back absent.
    hostprogram::HostCommandLine inStrips;
    inStrips.documentPath = "doc";
    inStrips.strips = {{{0, 0, 7, 3}, "Z%3A/a"}, {{0, 3, 7, 5}, "Z%3A/b"}};
    const auto stripsBack = hostprogram::parseArguments(hostprogram::toArguments(inStrips));
    ASSERT_EQ(stripsBack.strips.size(), 2u);
    EXPECT_EQ(stripsBack.strips[1].region.top, 3);
    EXPECT_EQ(stripsBack.strips[1].region.bottom, 5);
    EXPECT_EQ(stripsBack.strips[1].region.right, 7);
    EXPECT_EQ(stripsBack.strips[1].encodedOutputDirectory, "Z%3A/b");
    EXPECT_FALSE(stripsBack.region.has_value());

    const std::vector<std::vector<std::string>> refused = {
        {"doc", "--strip", "0,0,1,1"},                            // a strip without its folder
        {"doc", "--strip", "0,0,1,1", "x", "--out-encoded", "y"}, // strips and one capture
        {"doc", "--strip", "0,0,1,1", "x", "--region", "0,0,1,1"},
        {},                                                     // no document
        {"doc"},                                                // no output directory
        {"doc", "--out-encoded"},                               // option without value
        {"doc", "--out-encoded", "x", "--region", "1,2,3"},     // three numbers
        {"doc", "--out-encoded", "x", "--region", "1,2,3,4,5"}, // five
        {"doc", "--out-encoded", "x", "--region", "1,2,3,4x"},
        {"doc", "--out-encoded", "x", "--region", "0,0,2147483648,1"}, // beyond 32 bits
        {"doc", "--out-encoded", "x", "--dirty", "yes"},
        {"doc", "--out-encoded", "x", "--selection", "maybe"},
        {"doc", "--out-encoded", "x", "--frobnicate"},
        {"doc", "other", "--out-encoded", "x"},
    };
    // Each list is refused by the same exception type, whether an option is unknown, a value is
    // malformed or options contradict each other.
    for (const auto& arguments : refused) {
        EXPECT_THROW(hostprogram::parseArguments(arguments), hostprogram::CommandLineError) << arguments.size();
    }
}

TEST(HostRun, RegionSidesAreWholeNumbersWithAnOptionalSign) {
    EXPECT_EQ(hostprogram::parseRegion("+1,-2,+3,4"), (toolcommon::Region{1, -2, 3, 4}));
    // A sign without digits is tried on each of the four sides, and then a number one below the
    // lowest 32-bit value.
    for (const char* text : {"-,0,1,1", "0,+,1,1", "0,0,-,1", "0,0,1,+", "0,-2147483649,1,1"}) {
        EXPECT_THROW(hostprogram::parseRegion(text), hostprogram::CommandLineError) << text;
    }
}

} // namespace
