// The verify command's verdicts on capture folders: one consistent capture,
// and each way a folder can fail to be one, without a manifest (by sizes and
// times) and with the manifest qbv-capture writes (by content).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "request/CaptureRequest.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tests/tools/ToolRun.h"
#include "tools/capture-folder/FileChecksum.h"
#include "tools/capture-folder/ManifestText.h"
#include "tools/capture-tool/CaptureManifest.h"
#include "tools/imaging/FastPng.h"
#include "tools/imaging/WritePng.h"
#include "tools/verify/CaptureFolder.h"
#include "tools/verify/JsonValue.h"
#include "tools/verify/RecordCheck.h"
#include "tools/verify/StripLayout.h"

namespace {

namespace fs = std::filesystem;
using verify::verifyCaptureFolder;

// A 3 x 2 capture as the module leaves it: pixel files first, record last.
void writeCapture(const fs::path& folder,
                  const std::string& record = R"({"ok":true,"width":3,"height":2,"protocol":1})",
                  std::size_t rgbaBytes = 24, std::size_t maskBytes = 6) {
    // The default sizes fit the default record: 3 x 2 pixels of four bytes are 24 bytes of
    // source.rgba, and one byte a pixel gives 6 of selection.mask. A test that wants another size
    // passes it together with a record, as the record comes first in the parameters. The fill
    // values 7 and 255 do not affect a verdict reached without a manifest, which goes by sizes and
    // times.
    tooltest::writeBytes(folder / "source.rgba", std::vector<std::uint8_t>(rgbaBytes, 7));
    tooltest::writeBytes(folder / "selection.mask", std::vector<std::uint8_t>(maskBytes, 255));
    // Written after both pixel files, so its time is not before theirs. The other order could make
    // an untouched capture look stale, since a pixel file newer than the record is reported.
    tooltest::writeBytes(folder / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
}

// Makes `path` one second newer than `than`, whatever the clock's resolution.
void makeNewer(const fs::path& path, const fs::path& than) {
    // The new time is counted from the other file's time and not from the clock, so the order of
    // the two is certain even when both were written within one tick. Both files must exist, as
    // these overloads throw when a time cannot be read or set. Call it after the last write to
    // either file, because a later write sets the time again.
    fs::last_write_time(path, fs::last_write_time(than) + std::chrono::seconds(1));
}

// Puts each problem on a line of its own, so one search covers the whole list and a failed
// expectation can print it.
std::string allProblems(const verify::CaptureVerdict& verdict) {
    std::string text;
    for (const auto& problem : verdict.problems) text += problem + "\n";
    return text;
}

// Looks for the expected words anywhere in the verdict's problems. A case may therefore give just
// the start or the middle of a message, and other problems beside it do not fail the test. Where a
// problem has to be the only one, compare the complete output instead, as the command tests do.
void expectProblem(const fs::path& folder, const std::string& expected, const std::string& name) {
    const auto verdict = verifyCaptureFolder(folder);
    EXPECT_FALSE(verdict.consistent) << name;
    // Inconsistency alone is not enough: a folder refused for some other reason would pass the
    // line above and fail here, with the actual problems printed.
    EXPECT_NE(allProblems(verdict).find(expected), std::string::npos) << name << ":\n" << allProblems(verdict);
}

TEST(Verify, ConsistentCaptureIsAccepted) {
    TempDirectory folder;
    writeCapture(folder.path());
    const auto verdict = verifyCaptureFolder(folder.path());
    EXPECT_TRUE(verdict.consistent) << allProblems(verdict);
    // The verdict's size comes from the record, as the pixel files hold nothing but samples and
    // their byte counts fit other shapes too, such as 2 x 3 or 6 x 1.
    EXPECT_EQ(verdict.width, 3);
    EXPECT_EQ(verdict.height, 2);
}

TEST(Verify, RecordWithWhiteSpaceAndOtherKeyOrderStillParses) {
    TempDirectory folder;
    // Spaces, line breaks and the final carriage return and line feed are all white space that
    // JSON allows around its tokens, so none of them counts as text after the record.
    const std::string record = " {\n \"protocol\" : 1, \"height\":2,\"width\":3 ,\"ok\":true}\r\n";
    writeCapture(folder.path(), record);
    EXPECT_TRUE(verifyCaptureFolder(folder.path()).consistent);
    // Taken, but not in the order the module writes its keys (which the module's own tests hold it to).
    EXPECT_FALSE(verify::checkResultRecord(record).keysInOrder);
    // The counterpart with the same four keys in the module's order. Without it, a check that
    // answered false for every record would pass the line above.
    EXPECT_TRUE(verify::checkResultRecord(R"({"ok":true,"width":3,"height":2,"protocol":1})").keysInOrder);
}

TEST(Verify, RecordLeftByAnEarlierCaptureBesideNewerPixelFilesIsStale) {
    // Each pixel file is tried alone in a new folder, so that the time set for one cannot be what
    // gives away the other.
    for (const char* newer : {"source.rgba", "selection.mask"}) {
        TempDirectory folder;
        writeCapture(folder.path());
        // Sizes and contents stay as they were, so the file time is the one thing that can show
        // the capture as stale.
        makeNewer(folder.path() / newer, folder.path() / "native-result.json");
        expectProblem(folder.path(), std::string(newer) + " is newer than the result record", newer);
    }
}

TEST(Verify, LaterFailedCaptureOfAnotherSizeIsCaught) {
    // An earlier 3 x 2 capture, then a 4 x 4 one that wrote its pixel files
    // and failed before its record.
    TempDirectory folder;
    writeCapture(folder.path());
    // The 4 x 4 capture has 4 x 4 x 4 = 64 bytes, while the 3 x 2 record left in the folder asks
    // for 3 x 2 x 4 = 24.
    tooltest::writeBytes(folder.path() / "source.rgba", std::vector<std::uint8_t>(64, 1));
    // The write above may fall in the same clock tick as the record's, so the later time is set
    // outright and not left to chance.
    makeNewer(folder.path() / "source.rgba", folder.path() / "native-result.json");
    const auto verdict = verifyCaptureFolder(folder.path());
    EXPECT_FALSE(verdict.consistent);
    const std::string problems = allProblems(verdict);
    // Both problems are expected from one verdict: finding the wrong size must not end the check
    // before the times are compared.
    EXPECT_NE(problems.find("source.rgba holds 64 bytes; the record's 3 x 2 capture needs 24"), std::string::npos)
        << problems;
    EXPECT_NE(problems.find("newer than the result record"), std::string::npos) << problems;
}

TEST(Verify, PixelFilesOfTheWrongSizeAreCaught) {
    // The sizes around the right 24 and 6: one byte short, one whole pixel of four bytes too long,
    // nothing at all, and a mask of 24 bytes, as if it had four bytes a pixel. Two cases spell the
    // message to its end, the others only as far as the size found.
    const struct {
        const char* name;
        std::size_t rgba;
        std::size_t mask;
        const char* problem;
    } cases[] = {
        {"short source", 23, 6, "source.rgba holds 23 bytes; the record's 3 x 2 capture needs 24"},
        {"long source", 28, 6, "source.rgba holds 28 bytes"},
        {"empty source", 0, 6, "source.rgba holds 0 bytes"},
        {"short mask", 24, 5, "selection.mask holds 5 bytes; the record's 3 x 2 capture needs 6"},
        {"mask the size of the source", 24, 24, "selection.mask holds 24 bytes"},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        // The record is the default one spelled out, because the sizes come after it in the
        // parameters.
        writeCapture(folder.path(), R"({"ok":true,"width":3,"height":2,"protocol":1})", c.rgba, c.mask);
        expectProblem(folder.path(), c.problem, c.name);
    }
}

TEST(Verify, MalformedOrWrongRecordsAreCaught) {
    // Text that is not JSON is called malformed, while well-formed JSON of the wrong content gets
    // a message naming the key. Numbers are judged by how they are written: 3e0 and 1.0 are valid
    // JSON but refused. Height 16777217 is one over the limit for a side, and 4097 x 4096 =
    // 16781312 is over the limit for the area though each side is allowed. The control character
    // and the broken UTF-8 use ordinary literals, since a raw string would keep their escapes as
    // text.
    const struct {
        const char* name;
        const char* record;
        const char* problem;
    } cases[] = {
        {"empty", "", "malformed"},
        {"cut short", R"({"ok":true,"width":3,"height":2,"protoc)", "malformed"},
        {"no closing brace", R"({"ok":true,"width":3,"height":2,"protocol":1)", "malformed"},
        {"text after it", R"({"ok":true,"width":3,"height":2,"protocol":1}x)", "malformed"},
        {"two records", R"({"ok":true,"width":3,"height":2,"protocol":1}{"ok":true})", "malformed"},
        {"trailing comma", R"({"ok":true,"width":3,"height":2,"protocol":1,})", "malformed"},
        {"single quotes", R"({'ok':true,'width':3,'height':2,'protocol':1})", "malformed"},
        {"not an object", R"([1,2,3])", "not a JSON object"},
        {"duplicate key", R"({"ok":true,"width":3,"width":3,"height":2,"protocol":1})", "appears twice"},
        {"leading zero", R"({"ok":true,"width":03,"height":2,"protocol":1})", "malformed"},
        {"bad literal", R"({"ok":tru,"width":3,"height":2,"protocol":1})", "malformed"},
        {"control character", "{\"ok\":true,\"width\":3,\"height\":2,\"protocol\":1,\"a\":\"\x01\"}", "malformed"},
        {"invalid UTF-8", "{\"ok\":true,\"width\":3,\"height\":2,\"protocol\":1,\"\xC3(\":1}", "malformed"},
        {"lone surrogate", R"({"ok":true,"width":3,"height":2,"protocol":1,"\ud800":1})", "malformed"},
        {"ok false", R"({"ok":false,"width":3,"height":2,"protocol":1})", "\"ok\" is not true"},
        {"ok a string", R"({"ok":"true","width":3,"height":2,"protocol":1})", "\"ok\" is not true"},
        {"no ok", R"({"width":3,"height":2,"protocol":1})", "has no \"ok\""},
        {"no width", R"({"ok":true,"height":2,"protocol":1})", "has no \"width\""},
        {"no height", R"({"ok":true,"width":3,"protocol":1})", "has no \"height\""},
        {"no protocol", R"({"ok":true,"width":3,"height":2})", "has no \"protocol\""},
        {"protocol 2", R"({"ok":true,"width":3,"height":2,"protocol":2})", "\"protocol\" is not 1"},
        {"protocol 1.0", R"({"ok":true,"width":3,"height":2,"protocol":1.0})", "\"protocol\" is not 1"},
        {"width 0", R"({"ok":true,"width":0,"height":2,"protocol":1})", "\"width\" is not a whole number"},
        {"width negative", R"({"ok":true,"width":-3,"height":2,"protocol":1})", "\"width\" is not a whole number"},
        {"width fraction", R"({"ok":true,"width":3.5,"height":2,"protocol":1})", "\"width\" is not a whole number"},
        {"width exponent", R"({"ok":true,"width":3e0,"height":2,"protocol":1})", "\"width\" is not a whole number"},
        {"width a string", R"({"ok":true,"width":"3","height":2,"protocol":1})", "\"width\" is not a whole number"},
        {"height too large", R"({"ok":true,"width":3,"height":16777217,"protocol":1})",
         "\"height\" is not a whole number"},
        {"area too large", R"({"ok":true,"width":4097,"height":4096,"protocol":1})", "more than the 16777216 pixels"},
        {"unexpected key", R"({"ok":true,"width":3,"height":2,"protocol":1,"error":"x"})", "unexpected key \"error\""},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        // The pixel files keep the sizes of a 3 x 2 capture, so in the cases that still state that
        // size the record is the one thing wrong.
        writeCapture(folder.path(), c.record);
        expectProblem(folder.path(), c.problem, c.name);
    }
}

TEST(Verify, MissingPiecesAreNamed) {
    // One file is removed from an otherwise good capture in each case. The word in the message
    // must be the missing file's own, so that a user learns which of the three to look for.
    const struct {
        const char* name;
        const char* remove;
        const char* problem;
    } cases[] = {
        {"no record", "native-result.json", "no result record"},
        {"no source", "source.rgba", "no source.rgba"},
        {"no mask", "selection.mask", "no selection.mask"},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        writeCapture(folder.path());
        fs::remove(folder.path() / c.remove);
        expectProblem(folder.path(), c.problem, c.name);
    }
    // Empty on purpose: a folder that is not there and one that holds nothing must get different
    // messages.
    TempDirectory folder;
    expectProblem(folder.path() / "nowhere", "no such folder", "missing folder");
    expectProblem(folder.path(), "no result record", "empty folder");
}

// A capture of 8192 x 4097 in strips as the capture tool leaves it: three
// strips of 2048, 2048 and 1 rows, then the joined files, then the whole's
// record. The pixel files are sparse: only their sizes are judged.
constexpr std::int64_t stripWidth = 8192;
// A strip takes as many whole rows as fit in 16777216 pixels: 16777216 / 8192 = 2048. A height of
// 4097 is then two full strips and one row left over, the shortest last strip there can be.
constexpr std::int64_t stripRowsEach[] = {2048, 2048, 1};

// Writes the keys in the module's order and checks no range, so that the tests can also make
// records of sizes no capture could have. The 64-bit parameters let it state sides beyond a
// strip's limit.
std::string recordOf(std::int64_t width, std::int64_t height) {
    return "{\"ok\":true,\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"protocol\":1}";
}

// Makes one folder that is consistent by sizes and times, either a strip or a whole. It can be
// called again on a folder that exists, in which case it replaces the three files; the cases below
// use that to change a strip's shape.
void writeSparseCapture(const fs::path& folder, std::int64_t width, std::int64_t height) {
    // Creates missing parents as well, so writing the first strip also makes the strips folder. An
    // existing folder is left as it is.
    fs::create_directories(folder);
    const auto pixels = static_cast<std::uintmax_t>(width * height);
    // Each pair is deduced with a const char* name, since the literals decay. Both pairs thus have
    // one type, which the braced list needs, although the names differ in length.
    for (const auto& [name, size] : {std::pair{"source.rgba", 4 * pixels}, std::pair{"selection.mask", pixels}}) {
        // Resizing needs a file that is already there, so an empty one is written first.
        tooltest::writeBytes(folder / name, {});
        // The added length reads as zeros and takes up little or no disk space on a file system
        // with holes. The whole of 8192 x 4097 would otherwise take 134250496 bytes for
        // source.rgba alone.
        fs::resize_file(folder / name, size);
    }
    const std::string record = recordOf(width, height);
    // The record again comes after the pixel files, as a strip is held to the same rule of times
    // as a whole.
    tooltest::writeBytes(folder / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
}

// The strips of `rows` rows each at `width`, then the whole.
void writeCaptureInStrips(const fs::path& folder, std::int64_t width = stripWidth,
                          const std::vector<std::int64_t>& rows = {std::begin(stripRowsEach),
                                                                   std::end(stripRowsEach)}) {
    // The whole's height is the sum of the strips' rows, so the default gives 2048 + 2048 + 1 =
    // 4097 and the two cannot disagree by a slip in a test.
    std::int64_t height = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Strip folders count from 0001. The fixed "000" gives the four digits for up to nine
        // strips; a tenth would come out as 00010, which is not how strips are named.
        writeSparseCapture(folder / "strips" / ("000" + std::to_string(i + 1)), width, rows[i]);
        height += rows[i];
    }
    // The whole goes last, so its record is not older than any strip's. A strip record newer than
    // the whole's is a problem of its own.
    writeSparseCapture(folder, width, height);
}

// The verifier keeps its own copy of the limit; the tool cuts strips by it
// and names the module's in its messages.
TEST(StripLayout, TheVerifiersLimitIsTheModules) {
    // Compares two constants that are defined apart from each other. If just one changed, the
    // verifier would expect other strips than the tool cuts and refuse good captures.
    EXPECT_EQ(verify::maxCapturePixels, kMaxCapturePixels)
        << "the verifier's strip layout and the module's request disagree on the pixels one capture holds";
}

TEST(Verify, CaptureInStripsIsAcceptedWithItsStrips) {
    // Widths that test the division: at 1 a strip has 16777216 rows, and at 4097 it has 4095,
    // because 4097 x 4095 = 16777215 fits while one more row makes 16781312. Each whole has one
    // row more than a full strip holds.
    const struct {
        std::int64_t width;
        std::vector<std::int64_t> rows;
    } wholes[] = {{stripWidth, {2048, 2048, 1}}, {1, {16777216, 1}}, {4097, {4095, 1}}};
    for (const auto& whole : wholes) {
        TempDirectory folder;
        writeCaptureInStrips(folder.path(), whole.width, whole.rows);
        const auto verdict = verifyCaptureFolder(folder.path());
        EXPECT_TRUE(verdict.consistent) << whole.width << ":\n" << allProblems(verdict);
        EXPECT_EQ(verdict.width, whole.width);
        // Consistency alone would not show that the strips were counted, so their number is
        // compared as well.
        EXPECT_EQ(verdict.strips, whole.rows.size()) << whole.width;
    }
}

TEST(Verify, CaptureInStripsThatDoesNotAddUpIsCaught) {
    // Each case starts from the same consistent capture of 8192 x 4097 in three strips, and its
    // function then breaks one thing in the folder. A function that writes a strip anew also moves
    // the whole's record past it, so that the shape is at fault and not the time.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* problem;
    } cases[] = {
        {"a strip without its record", [](const fs::path& f) { fs::remove(f / "strips/0002/native-result.json"); },
         "strip 0002: no result record"},
        {"no strips folder", [](const fs::path& f) { fs::remove_all(f / "strips"); },
         "is more than the 16777216 pixels a capture holds"},
        {"a last strip of other rows",
         [](const fs::path& f) {
             // The third strip should hold the one row left over. It is made a capture of two rows
             // that agrees with itself, so only the comparison with the whole's layout can find
             // it.
             writeSparseCapture(f / "strips/0003", stripWidth, 2);
             makeNewer(f / "native-result.json", f / "strips/0003/native-result.json");
         },
         "strip 0003's record is of a 8192 x 2 capture; the whole's strip 3 is 8192 x 1"},
        {"a strip of another width",
         [](const fs::path& f) {
             // 4096 x 4096 and 8192 x 2048 are both 16777216 pixels, so the strip's files have the
             // right sizes and only the width and height in its record give it away.
             writeSparseCapture(f / "strips/0001", 4096, 4096);
             makeNewer(f / "native-result.json", f / "strips/0001/native-result.json");
         },
         "strip 0001's record is of a 4096 x 4096 capture; the whole's strip 1 is 8192 x 2048"},
        {"a strip captured after the whole",
         [](const fs::path& f) {
             // All three files get the same time, one second past the whole's record. Moving the
             // strip's pixel files alone would make the strip stale in itself, and moving its
             // record alone would leave the pixel files older, which is allowed.
             for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
                 makeNewer(f / "strips/0001" / name, f / "native-result.json");
             }
         },
         "strip 0001's record is newer than the whole's"},
        {"a joined file cut short", [](const fs::path& f) { fs::resize_file(f / "source.rgba", 4096); },
         "source.rgba holds 4096 bytes; the record's 8192 x 4097 capture needs 134250496"},
        {"a missing strip folder", [](const fs::path& f) { fs::remove_all(f / "strips/0002"); },
         "strip 0002: no such folder"},
        {"the last strip folder gone", [](const fs::path& f) { fs::remove_all(f / "strips/0003"); },
         "strip 0003: no such folder"},
        // One row a strip: the walk must not visit them one by one.
        {"a record claiming two billion strips",
         [](const fs::path& f) {
             // At a width of 16777216 a strip holds a single row, so the height is also the number
             // of strips. Folders 0001 to 0003 exist, and the rest must come out as one range and
             // not as two billion lines.
             const std::string record = recordOf(16777216, 2147483647);
             tooltest::writeBytes(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "strips 0004 to 2147483647: no such folders"},
        // Strips in number order, not their folders' names in text order
        // ("10000" sorts before "9999").
        {"strip folders from 9999 on",
         [](const fs::path& f) {
             // The default strips have to go, or 0001 to 0003 would count as present and split the
             // range of missing ones.
             fs::remove_all(f / "strips");
             // One row of 16777216 pixels fills a strip exactly, so each of these is a full strip
             // of the 10001 the record below asks for. Taken in text order the gap could be
             // misjudged; in number order it runs from 1 to 9998 without a break.
             for (const char* strip : {"9999", "10000", "10001"}) writeSparseCapture(f / "strips" / strip, 16777216, 1);
             const std::string record = recordOf(16777216, 10001);
             tooltest::writeBytes(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "strips 0001 to 9998: no such folders"},
        {"a row wider than a capture",
         [](const fs::path& f) {
             // One pixel more than a capture holds, so the rows that fit in a strip come to
             // 16777216 / 16777217 = 0. That has to be reported before anything is divided by the
             // number of rows.
             const std::string record = recordOf(16777217, 2);
             tooltest::writeBytes(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "no strip can hold a row"},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        writeCaptureInStrips(folder.path());
        // Runs after the whole capture is in place, since the functions remove, resize and rewrite
        // files that must exist.
        c.spoil(folder.path());
        expectProblem(folder.path(), c.problem, c.name);
    }
}

// Adds quotation marks without escaping anything, so it suits text that has no quotation mark or
// backslash in it.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Runs the built program on one folder and keeps its exit status and output. The program starts in
// the parent folder, which exists even when the folder asked about does not. It prints the path as
// it was given, so the expected output starts with that same string.
tooltest::ToolRun runVerify(const fs::path& folder) {
    return tooltest::runTool({QBV_VERIFY_PROGRAM, folder.string()}, folder.parent_path());
}

TEST(Verify, CommandExitsZeroOnlyForAConsistentFolderAndSaysWhatItCannotProveWithoutAManifest) {
    TempDirectory folder;
    writeCapture(folder.path());
    // The sentence is spelled out here, so a change to the program's wording shows up in this
    // test; the test of several folders takes it from the verifier's own constant instead.
    const std::string unproven = "  no capture-manifest.json: sizes and file times agree, but the contents were not "
                                 "checked, and a change within the file system's time resolution is not seen\n";
    // Consistent but without a manifest still exits with 0: the line about what was not checked is
    // a note, not a failure.
    auto run = runVerify(folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, folder.path().string() + ": consistent: a 3 x 2 capture\n" + unproven);
    TempDirectory inStrips;
    writeCaptureInStrips(inStrips.path());
    run = runVerify(inStrips.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, inStrips.path().string() + ": consistent: a 8192 x 4097 capture in 3 strips\n" + unproven);
    // One byte short of the 6 that 3 x 2 pixels need.
    tooltest::writeBytes(folder.path() / "selection.mask", std::vector<std::uint8_t>(5, 255));
    // Writing the mask anew made it the newest file. The record is moved past it, or a second
    // problem about its time could appear and break the exact comparison below.
    makeNewer(folder.path() / "native-result.json", folder.path() / "selection.mask");
    run = runVerify(folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, folder.path().string() +
                           ": not consistent\n  selection.mask holds 5 bytes; the record's 3 x 2 capture needs 6\n");
    // A missing folder is a verdict and gives 1, while calling the program without a folder is a
    // mistake in its use and gives 2. Scripts can tell the two apart.
    EXPECT_EQ(runVerify(folder.path() / "nowhere").exitCode, 1);
    EXPECT_EQ(tooltest::runTool({QBV_VERIFY_PROGRAM}, folder.path()).exitCode, 2);
}

// Several folders at once: a line each, prefixed with the folder as given;
// --quiet says it by the exit status alone; --json in one object; a file is
// called a file; a folder whose name starts with '-' comes after "--".
TEST(Verify, CommandJudgesEachFolderByNameQuietlyOrInJson) {
    // One parent folder for all the captures, so that the program can be given short relative
    // names and its output compared word for word.
    TempDirectory work;
    fs::create_directories(work.path() / "good");
    writeCapture(work.path() / "good");
    // A name that looks like an option. It reaches the program as a folder only because the
    // arguments put "--" before it.
    fs::create_directories(work.path() / "-V");
    writeCapture(work.path() / "-V");
    fs::create_directories(work.path() / "short");
    writeCapture(work.path() / "short", R"({"ok":true,"width":3,"height":2,"protocol":1})", 24, 5);
    fs::create_directories(work.path() / "both");
    // Both pixel files are wrong here, 20 bytes for 24 and 5 for 6, to see that the problems come
    // as a list in a fixed order.
    writeCapture(work.path() / "both", R"({"ok":true,"width":3,"height":2,"protocol":1})", 20, 5);
    tooltest::writeBytes(work.path() / "file", {1, 2});
    const std::string awkward = "a \"quoted\" \\ name"; // no such folder: its name in JSON is escaped
    // Starts the program in the parent folder, so relative names such as "good" are found there
    // and appear in the output just as they were typed.
    const auto verify = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QBV_VERIFY_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return tooltest::runTool(argv, work.path());
    };

    const std::string unproven = std::string("  ") + verify::unprovenWithoutManifest + "\n";
    auto run = verify({"good", "--", "-V"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "good: consistent: a 3 x 2 capture\n" + unproven + "-V: consistent: a 3 x 2 capture\n" + unproven);
    // The first folder is good and the rest are not. Each still gets its verdict in the order
    // given, so one bad folder neither stops the run nor hides a good one, and the exit status
    // speaks for all of them.
    run = verify({"good", "short", "file", "missing"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "good: consistent: a 3 x 2 capture\n" + unproven +
                           "short: not consistent\n  selection.mask holds 5 bytes; the record's 3 x 2 capture needs "
                           "6\nfile: not consistent\n  it is a file, not a folder\nmissing: not consistent\n  no "
                           "such folder\n");
    // Verdicts are results and belong on standard output, including the bad ones. Standard error
    // stays empty.
    EXPECT_EQ(run.err, "");

    // The bad folder comes first in one case and last in another, so a status taken from just the
    // first or the last folder would fail. The final case puts the option after the folder, where
    // it must still be read as an option.
    for (const auto& [arguments, code] :
         std::vector<std::pair<std::vector<std::string>, int>>{{{"--quiet", "good", "--", "-V"}, 0},
                                                               {{"-q", "good", "short"}, 1},
                                                               {{"-q", "short", "good"}, 1},
                                                               {{"file", "-q"}, 1}}) {
        run = verify(arguments);
        EXPECT_EQ(run.exitCode, code) << arguments.back();
        // Joins both streams to show that nothing at all was printed, even for a folder that is
        // not consistent.
        EXPECT_EQ(run.out + run.err, "") << arguments.back();
    }

    run = verify({"--json", "good", "short", "file", "both", awkward});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.out.empty());
    // The first line break must be the last character. This shows both that the output ends with
    // one and that there is no other, so a reader can take it line by line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    const verify::JsonValue json = verify::parseJson(run.out);
    // Finds a member by name and returns a reference into the parsed value, so the parsed object
    // has to outlive the result. A missing name is recorded as a failure and does not end the
    // test.
    const auto member = [](const verify::JsonValue& object, const std::string& name) -> const verify::JsonValue& {
        for (const auto& m : object.members)
            if (m.name == name) return m.value;
        // Static, so that the reference returned for a missing name stays valid after the call.
        // The checks that follow then compare against an empty value and fail by themselves.
        static const verify::JsonValue none;
        ADD_FAILURE() << "no \"" << name << "\"";
        return none;
    };
    // Stops the test here if the output is not an object, since every later lookup goes through
    // its members.
    ASSERT_EQ(json.kind, verify::JsonValue::Kind::object);
    std::vector<std::string> names;
    for (const auto& m : json.members) names.push_back(m.name);
    // The comparison covers the order of the keys as well as their names, so adding, dropping or
    // moving a key in the output shows here.
    EXPECT_EQ(names, (std::vector<std::string>{"program", "version", "consistent", "folders"}));
    EXPECT_EQ(member(json, "program").text, "qbv-verify");
    // One answer for all the folders together: false although "good" is consistent.
    EXPECT_FALSE(member(json, "consistent").boolean);
    const verify::JsonValue& folders = member(json, "folders");
    // A null width marks a folder whose record gave no size, for which the output has null and not
    // 0. Width is kept as text because it is compared with the number as written.
    const struct {
        std::string folder;
        bool consistent;
        const char* width;
        std::vector<std::string> problems;
    } expected[] = {
        {"good", true, "3", {}},
        {"short", false, "3", {"selection.mask holds 5 bytes; the record's 3 x 2 capture needs 6"}},
        {"file", false, nullptr, {"it is a file, not a folder"}},
        {"both",
         false,
         "3",
         {"source.rgba holds 20 bytes; the record's 3 x 2 capture needs 24",
          "selection.mask holds 5 bytes; the record's 3 x 2 capture needs 6"}},
        {awkward, false, nullptr, {"no such folder"}},
    };
    // Fatal on purpose: the loop below indexes both lists with the same counter and would read
    // past the end of a shorter one.
    ASSERT_EQ(folders.items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const verify::JsonValue& folder = folders.items[i];
        names.clear();
        for (const auto& m : folder.members) names.push_back(m.name);
        EXPECT_EQ(names, (std::vector<std::string>{"folder", "consistent", "by_manifest", "width", "height", "strips",
                                                   "problems"}));
        // The name with quotation marks and a backslash must come back exactly as it was passed,
        // which holds only if the program escaped it properly.
        EXPECT_EQ(member(folder, "folder").text, expected[i].folder);
        EXPECT_EQ(member(folder, "consistent").boolean, expected[i].consistent) << expected[i].folder;
        // False for the consistent folder too: no folder here has a manifest, so its contents were
        // not compared with anything.
        EXPECT_FALSE(member(folder, "by_manifest").boolean);
        if (expected[i].width != nullptr) {
            EXPECT_EQ(member(folder, "width").text, expected[i].width);
            EXPECT_EQ(member(folder, "height").text, "2");
        } else {
            EXPECT_EQ(member(folder, "width").kind, verify::JsonValue::Kind::null);
        }
        // Zero stands both for a capture in one piece and for a folder that could not be judged;
        // strips are not counted from 1 for a single piece.
        EXPECT_EQ(member(folder, "strips").text, "0");
        std::vector<std::string> problems;
        for (const auto& problem : member(folder, "problems").items) problems.push_back(problem.text);
        // Compares the whole list, so an extra, missing or reordered problem fails, unlike the
        // substring search used for the verdicts above.
        EXPECT_EQ(problems, expected[i].problems) << expected[i].folder;
    }

    // Four wrong uses: no folder, two ways of output that exclude each other, an option given
    // twice and an unknown option. The first list is written with its type because the loop's
    // element type is deduced from it; bare braces give none.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                                {"--quiet", "--json", "good"},
                                                {"--json", "--json", "good"},
                                                {"--frob", "good"}}) {
        run = verify(bad);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // Standard output stays empty on a wrong use, so a program reading the JSON does not take
        // a usage message for a verdict.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("qbv-verify: "), std::string::npos) << run.err;
    }
}

// Strip folders that the record of the folder does not ask for, without a
// manifest: left by an earlier capture in strips.
TEST(Verify, StripFoldersTheRecordDoesNotAskForAreCaughtWithoutAManifest) {
    TempDirectory inStrips;
    writeCaptureInStrips(inStrips.path());
    // A fourth strip that is consistent in itself, while 8192 x 4097 calls for three: 2048 + 2048
    // + 1 rows.
    writeSparseCapture(inStrips.path() / "strips/0004", stripWidth, 1);
    // Keeps the new strip from being newer than the whole's record, which would be a different
    // problem from the one looked for.
    makeNewer(inStrips.path() / "native-result.json", inStrips.path() / "strips/0004/native-result.json");
    expectProblem(inStrips.path(), "strips/0004 is not a strip of the whole's 8192 x 4097 capture in 3 strips",
                  "a fourth strip");
    TempDirectory onePiece;
    writeCapture(onePiece.path());
    // An empty folder is enough: its presence under strips contradicts a record of one piece,
    // whatever it holds.
    fs::create_directories(onePiece.path() / "strips/0001");
    expectProblem(onePiece.path(), "strips holds strip folders, but the record's 3 x 2 capture is in one piece",
                  "strips beside a capture in one piece");
}

// ---- The checksum and the manifest's text

TEST(ManifestChecksum, FilesGiveWhatXxhsumGives) {
    // xxhsum is another implementation's reading: the empty input, one under
    // a stripe, the short-input paths, and files across the read buffer.
    TempDirectory folder;
    // Several sizes sit on each side of a length at which XXH3 changes its method: 16 and 17, 128
    // and 129, 240 and 241. The last two are larger than a mebibyte, one by a few odd bytes and
    // one an exact multiple, so that both a partial and a full last read occur.
    const std::size_t sizes[] = {0, 1, 16, 17, 128, 129, 240, 241, 1024, (std::size_t{1} << 20) + 7, 3u << 20};
    for (const std::size_t size : sizes) {
        const fs::path file = folder.path() / ("f" + std::to_string(size));
        tooltest::writeBytes(file, tooltest::patternSamples(static_cast<std::uint32_t>(size), 1, 1, 3));
        // The option -H2 selects the 128-bit XXH3 checksum. The file is named by its full path
        // because xxhsum prints the name back, and the line is compared as a whole.
        const auto run = tooltest::runTool({"/usr/bin/xxhsum", "-H2", file.string()}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << "xxhsum (Debian's xxhash, which scripts/install-deps installs): " << run.err;
        const auto digest = capturefolder::digestFile(file);
        EXPECT_EQ(digest.bytes, size);
        // The digest, two spaces, the name and a line break are xxhsum's plain output format, so a
        // difference in letter case or in byte order of the digest would fail too.
        EXPECT_EQ(digest.xxh128 + "  " + file.string() + "\n", run.out) << size;
        const auto bytes = tooltest::readBytes(file);
        // The same bytes hashed in one call from memory, against the digest taken while reading
        // the file, which can arrive in several pieces.
        EXPECT_EQ(capturefolder::xxh128Hex(bytes.data(), bytes.size()), digest.xxh128) << size;
    }
    // A fixed value for no input at all, which holds without running the other program.
    EXPECT_EQ(capturefolder::xxh128Hex("", 0), "99aa06d3014798d86001c324468d497f");
    // Several files joined: the checksum of their bytes one after the other.
    capturefolder::Xxh128 joined;
    // The second argument takes in the file's bytes in addition to the digest that is returned for
    // the file alone. It carries its state from call to call, so the order of these two calls is
    // the order of the joined bytes.
    capturefolder::digestFile(folder.path() / "f1024", &joined);
    capturefolder::digestFile(folder.path() / "f17", &joined);
    auto both = tooltest::readBytes(folder.path() / "f1024");
    const auto second = tooltest::readBytes(folder.path() / "f17");
    both.insert(both.end(), second.begin(), second.end());
    // Hashing 1024 bytes and then 17 must equal hashing the 1041 in one go. The comparison of a
    // whole with its strips relies on this, as it saves reading the strips twice.
    EXPECT_EQ(joined.hex(), capturefolder::xxh128Hex(both.data(), both.size()));
}

TEST(ManifestChecksum, ALinkOrAFolderIsNotReadAsAFile) {
    TempDirectory folder;
    tooltest::writeBytes(folder.path() / "file", {1, 2, 3});
    // The link leads to a plain file that could be read without trouble, so a refusal can come
    // only from looking at the link itself and not at what it points to.
    fs::create_symlink(folder.path() / "file", folder.path() / "link");
    fs::create_directory(folder.path() / "folder");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"link", " is a symbolic link, not a plain file"},
                 {"folder", ": it is not a plain file"},
                 {"missing", ": No such file or directory"}};
    for (const auto& c : cases) {
        try {
            capturefolder::digestFile(folder.path() / c.name);
            // Reached only if no exception was thrown. It records a failure and goes on, so the
            // remaining names are still tried.
            ADD_FAILURE() << c.name << " was read";
        } catch (const std::runtime_error& failure) {
            // The message has to contain the full path as well as the reason, since the person
            // reading it may have asked about many files.
            EXPECT_NE(std::string(failure.what()).find((folder.path() / c.name).string()), std::string::npos)
                << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

// A manifest made up for the text tests; nothing in it has to exist on disk. Its numbers still fit
// together: the region is 4095 - (-2) = 4097 wide and 4099 - 3 = 4096 high, so source.rgba has
// 4097 x 4096 x 4 = 67125248 bytes, and a first strip of 4095 rows has a mask of 16777215.
capturefolder::CaptureManifest sampleManifest() {
    capturefolder::CaptureManifest manifest;
    manifest.tool = "qbv-capture 1.0.0";
    // The path has what a JSON string must escape, a quotation mark, a backslash and a tab, then a
    // valid two-byte character and a lone 0xFF byte that is not UTF-8.
    manifest.image = {"photos/a \"b\" \\c\td\xC3\xA9\xFF.png", 1234};
    // An input without a size, as for a mask read from standard input, where no length is known
    // beforehand. It is written as null and not as 0.
    manifest.mask = capturefolder::ManifestInput{"/dev/stdin", std::nullopt};
    manifest.region = {-2, 3, 4095, 4099};
    manifest.files = {{"source.rgba", 67125248, "0123456789abcdef0123456789abcdef"},
                      {"strips/0001/selection.mask", 16777215, "fedcba9876543210fedcba9876543210"}};
    return manifest;
}

TEST(ManifestText, IsWrittenInItsFixedFormAndReadBack) {
    const std::string text = capturefolder::manifestText(sampleManifest());
    // The text is compared as a whole, spaces and line breaks included. The tab becomes an escape,
    // the valid two-byte character stays as it is, and the 0xFF byte becomes U+FFFD, whose UTF-8
    // form is EF BF BD.
    EXPECT_EQ(text, "{\n"
                    "  \"manifest\": 1,\n"
                    "  \"tool\": \"qbv-capture 1.0.0\",\n"
                    "  \"image\": {\"path\": \"photos/a \\\"b\\\" \\\\c\\u0009d\xC3\xA9\xEF\xBF\xBD.png\", \"bytes\": "
                    "1234},\n"
                    "  \"mask\": {\"path\": \"/dev/stdin\", \"bytes\": null},\n"
                    "  \"region\": {\"left\": -2, \"top\": 3, \"right\": 4095, \"bottom\": 4099},\n"
                    "  \"checksum\": \"xxh128\",\n"
                    "  \"files\": [\n"
                    "    {\"path\": \"source.rgba\", \"bytes\": 67125248, \"xxh128\": "
                    "\"0123456789abcdef0123456789abcdef\"},\n"
                    "    {\"path\": \"strips/0001/selection.mask\", \"bytes\": 16777215, \"xxh128\": "
                    "\"fedcba9876543210fedcba9876543210\"}\n"
                    "  ]\n"
                    "}\n");
    const auto reading = capturefolder::readCaptureManifest(text);
    ASSERT_TRUE(reading.manifest) << testing::PrintToString(reading.problems);
    const capturefolder::CaptureManifest& read = *reading.manifest;
    // Reading undoes the escapes but cannot bring back the replaced byte, so this path differs
    // from the sample's in that one place. A path with broken UTF-8 is therefore for people to
    // read and not for opening the file.
    EXPECT_EQ(read.image.path, "photos/a \"b\" \\c\td\xC3\xA9\xEF\xBF\xBD.png");
    EXPECT_EQ(read.image.bytes, 1234u);
    ASSERT_TRUE(read.mask);
    // The mask is there but its size is not: null must not turn into a size of 0 or into a missing
    // mask.
    EXPECT_FALSE(read.mask->bytes);
    EXPECT_EQ(read.region.left, -2);
    EXPECT_EQ(read.region.bottom, 4099);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "strips/0001/selection.mask");
    EXPECT_EQ(read.files[1].bytes, 16777215u);
    // Writes what was read and compares it from the mask onward, which takes in the null size, the
    // negative side and the list of files. Both texts are cut at the position found in the first,
    // so the part before it must also have the same length.
    EXPECT_EQ(capturefolder::manifestText(read).substr(text.find("\"mask\"")), text.substr(text.find("\"mask\"")));
}

// The reader narrows each side to 32 bits once it has checked its range.
TEST(ManifestText, RegionAtThe32BitLimitsReadsBackExactly) {
    capturefolder::CaptureManifest manifest = sampleManifest();
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int.
    // This region is 4294967295 wide and high, so its size has to be worked out in more than 32
    // bits even though each side fits.
    manifest.region = {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
    const auto reading = capturefolder::readCaptureManifest(capturefolder::manifestText(manifest));
    ASSERT_TRUE(reading.manifest) << testing::PrintToString(reading.problems);
    EXPECT_EQ(reading.manifest->region, manifest.region);
}

// Each case changes the good text in one place, and the reader must then return no manifest at all
// together with a message that names the place. A manifest that is partly wrong is not used for
// the parts that are right.
TEST(ManifestText, DamagedManifestsAreRefusedWithWhatIsWrong) {
    const std::string good = capturefolder::manifestText(sampleManifest());
    // Replaces the first occurrence only, so the text searched for has to be long enough to hit
    // the right place. For example, "xxh128" followed by a comma is the value of the checksum key,
    // as the same word in the list of files is followed by a colon.
    const auto with = [&](const std::string& from, const std::string& to) {
        // Works on a copy, because the same good text is the start for every case.
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The start of most messages. A newer version and an unknown checksum are not called damage,
    // as such a manifest may be in order but beyond this reader, so those two cases spell out
    // their message in full.
    const std::string damaged = "capture-manifest.json is damaged: ";
    // Many cases sit one step past a limit: 18446744073709551616 is 2 to the power of 64, the
    // first number that 64 bits cannot hold, and 2147483648 and -2147483649 lie just outside the
    // 32-bit range. Setting right to -2 makes it equal to left, so the region is 0 wide. Items are
    // counted from 1 in the messages, so item 1 is source.rgba.
    const struct {
        const char* name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"empty", "", damaged + "not JSON: unexpected end of text at byte 0"},
        {"cut short", good.substr(0, good.size() / 2), damaged + "not JSON: "},
        {"a list", "[1]", damaged + "not a JSON object"},
        {"version 2", with("\"manifest\": 1", "\"manifest\": 2"),
         "capture-manifest.json is of version 2, which this qbv-verify does not read (it reads version 1)"},
        {"version a string", with("\"manifest\": 1", "\"manifest\": \"1\""),
         damaged + "its \"manifest\" is not a version number"},
        {"no version", with("\"manifest\": 1,", ""), damaged + "the manifest has no \"manifest\""},
        {"an unknown key", with("\"manifest\": 1,", "\"manifest\": 1, \"made\": \"today\","),
         damaged + "the manifest has an unexpected key \"made\""},
        {"another checksum", with("\"xxh128\",", "\"sha256\","),
         "capture-manifest.json's checksum \"sha256\" is not one this qbv-verify knows (it knows \"xxh128\")"},
        {"tool a number", with("\"qbv-capture 1.0.0\"", "1"), damaged + "its \"tool\" is not a string"},
        {"files an object", with("\"files\": [", "\"files\": {\"a\": ["), damaged + "not JSON: "},
        {"files not a list", with("\"files\": [", "\"files\": 3, \"x\": ["),
         damaged + "the manifest has an unexpected key \"x\""},
        {"bytes a string", with("\"bytes\": 67125248", "\"bytes\": \"67125248\""),
         damaged + "\"files\" item 1's \"bytes\" is not a whole number"},
        {"bytes negative", with("\"bytes\": 67125248", "\"bytes\": -1"),
         damaged + "\"files\" item 1's \"bytes\" is not a whole number"},
        {"bytes over 64 bits", with("\"bytes\": 67125248", "\"bytes\": 18446744073709551616"),
         damaged + "\"files\" item 1's \"bytes\" is not a whole number"},
        {"checksum upper case", with("0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF"),
         damaged + "\"files\" item 1's \"xxh128\" is not 32 lowercase hexadecimal digits"},
        {"checksum short", with("0123456789abcdef0123456789abcdef", "0123"),
         damaged + "\"files\" item 1's \"xxh128\" is not 32 lowercase hexadecimal digits"},
        {"a file without its checksum", with(", \"xxh128\": \"0123456789abcdef0123456789abcdef\"", ""),
         damaged + "\"files\" item 1 has no \"xxh128\""},
        {"a path out of the folder", with("\"source.rgba\"", "\"../source.rgba\""),
         damaged + "\"files\" item 1's path \"../source.rgba\" leaves the capture folder"},
        {"a path out of a strip", with("strips/0001/selection.mask", "strips/0001/../../x"),
         damaged + "\"files\" item 2's path \"strips/0001/../../x\" leaves the capture folder"},
        {"an absolute path", with("\"source.rgba\"", "\"/etc/passwd\""),
         damaged + "\"files\" item 1's path \"/etc/passwd\" is absolute: a manifest lists files inside its folder"},
        {"a Windows path", with("\"source.rgba\"", "\"C:\\\\x\""),
         damaged + "\"files\" item 1's path \"C:\\x\" is absolute: a manifest lists files inside its folder"},
        {"another file", with("\"source.rgba\"", "\"notes.txt\""),
         damaged + "\"files\" item 1's path \"notes.txt\" is not a file of a capture"},
        {"a strip of three digits", with("strips/0001/", "strips/001/"),
         damaged + "\"files\" item 2's path \"strips/001/selection.mask\" is not a file of a capture"},
        {"strip 0", with("strips/0001/", "strips/0000/"),
         damaged + "\"files\" item 2's path \"strips/0000/selection.mask\" is not a file of a capture"},
        {"a strip named with a zero too many", with("strips/0001/", "strips/00001/"),
         damaged + "\"files\" item 2's path \"strips/00001/selection.mask\" is not a file of a capture"},
        {"a picture in a strip", with("strips/0001/selection.mask", "strips/0001/source.png"),
         damaged + "\"files\" item 2's path \"strips/0001/source.png\" is not a file of a capture"},
        {"a path twice", with("strips/0001/selection.mask", "source.rgba"), damaged + "it lists source.rgba twice"},
        {"a file not an object", with("{\"path\": \"source.rgba\"", "[\"path\", \"source.rgba\"], {\"p\": 1"),
         damaged + "\"files\" item 1 is not an object"},
        {"region empty", with("\"right\": 4095", "\"right\": -2"),
         damaged + "\"region\" is empty (right and bottom are exclusive)"},
        {"region beyond 32 bits", with("\"bottom\": 4099", "\"bottom\": 2147483648"),
         damaged + "\"region\"'s \"bottom\" is not a whole number from -2147483648 to 2147483647"},
        {"region below 32 bits", with("\"left\": -2", "\"left\": -2147483649"),
         damaged + "\"region\"'s \"left\" is not a whole number from -2147483648 to 2147483647"},
        {"region without a side", with(", \"top\": 3", ""), damaged + "\"region\" has no \"top\""},
        {"image a string", with("{\"path\": \"photos", "\"photos"), damaged + "not JSON: "},
        {"image size a fraction", with("\"bytes\": 1234", "\"bytes\": 12.5"),
         damaged + "\"image\"'s \"bytes\" is not a whole number"},
    };
    for (const auto& c : cases) {
        const auto reading = capturefolder::readCaptureManifest(c.text);
        // Nothing is returned next to a problem, so a caller that tests for the manifest cannot go
        // on with half of it.
        EXPECT_FALSE(reading.manifest) << c.name;
        std::string problems;
        for (const auto& problem : reading.problems) problems += problem + "\n";
        EXPECT_NE(problems.find(c.problem), std::string::npos) << c.name << ":\n" << problems;
    }
}

// ---- Real capture folders, judged by their manifests

// The folders qbv-capture made, natively, once for all cases: a 6 x 5 image
// with its pictures, and 4097 x 4096 in two strips (4095 rows and 1).
class CaptureByManifest : public testing::Test {
protected:
    // The two captures that exist for every case: small for one piece with pictures, strips for
    // two strips without them.
    enum class Kind { small, strips };

    // Runs once before the first case, as making the large image and capturing it for each case
    // would cost far more than linking its files. It needs the capture program to be built and
    // able to run.
    static void SetUpTestSuite() {
        // Held by a static pointer, since the folder has to outlive the single test objects and be
        // removed at a known point, when the suite ends.
        made = new TempDirectory;
        const fs::path root = made->path();
        // The 6 x 5 image fixes the sizes the cases below rely on: 6 x 5 x 4 = 120 bytes of
        // source.rgba and 30 of selection.mask.
        imaging::writePng(root / "small.png", 6, 5, imaging::PngLayout::rgba8, tooltest::patternSamples(6, 5, 4));
        // 4097 x 4096 = 16781312 pixels is just over what one capture holds. At 4095 rows a strip,
        // the second strip has a single row, 4097 x 4 = 16388 bytes of source.rgba.
        imaging::writeFastPng(root / "large.png", 4097, 4096, imaging::FastPngColour::rgb,
                              tooltest::patternSamples(4097, 4096, 3));
        // Folder names with the arguments that follow them. The strips are captured without
        // pictures, so cases that need source.png or selection.png have to use the small one.
        const std::pair<const char*, std::vector<std::string>> runs[] = {{"small", {"small.png"}},
                                                                         {"strips", {"large.png", "--no-pictures"}}};
        for (const auto& [name, arguments] : runs) {
            fs::create_directory(root / name);
            std::vector<std::string> argv{QBV_CAPTURE_PROGRAM, "--native", "--out", name};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            // Run inside the shared folder, so the image and output names stay relative and the
            // manifest records the image as small.png or large.png.
            const auto run = tooltest::runTool(argv, root);
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        }
    }
    static void TearDownTestSuite() {
        delete made;
        // Cleared after the delete so that no later run of the suite finds a pointer to a folder
        // that is gone.
        made = nullptr;
    }

    // A copy of the capture of `kind` for one case, its files hard links to
    // the original: a case changes a file only by writing it anew
    // (rewrite()).
    fs::path copyOf(Kind kind) {
        // The same path for every copy, so a test that makes a second one has to remove the first
        // before it. Its parent is the case's own folder, which gives room beside the copy for
        // files outside the capture.
        const fs::path copy = work.path() / "out";
        // Linking gives a complete folder without copying the large pixel files. Bytes written in
        // place through such a link would change the original and with it every later case.
        fs::copy(made->path() / (kind == Kind::small ? "small" : "strips"), copy,
                 fs::copy_options::recursive | fs::copy_options::create_hard_links);
        return copy;
    }

    static TempDirectory* made;
    TempDirectory work;
};

TempDirectory* CaptureByManifest::made = nullptr;

// Writes `bytes` as a new file at `path` (never through a hard link), with
// the file time it had, so that only its content tells.
void rewrite(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The overload with an error code lets this function also write a file that is not there yet:
    // the missing time is noted and not thrown.
    std::error_code none;
    const auto time = fs::last_write_time(path, none);
    // Removes this one name before writing. The original keeps its bytes under its own name, and
    // the write below makes a separate file; without this step the write would go through the link
    // into the shared capture.
    fs::remove(path);
    tooltest::writeBytes(path, bytes);
    // True when a time was read above. Putting it back hides the change from any check by file
    // times.
    if (!none) fs::last_write_time(path, time);
}

// Changes one bit and keeps the size, the smallest damage there is, which neither a size nor a
// time can show.
void flipByte(const fs::path& path, std::size_t at) {
    auto bytes = tooltest::readBytes(path);
    // Throws if the position is past the end, so a wrong offset in a case does not pass unnoticed.
    // The last byte of a 4097 x 4096 mask is at 16781311. Flipping the lowest bit also turns the
    // letter o into n.
    bytes.at(at) ^= 0x01;
    rewrite(path, bytes);
}

// Edits the manifest as plain text, so it can also leave it damaged, which is what some cases
// want. It replaces the first place the text is found; to change the list and keep the form
// intact, use editListedFiles.
void editManifest(const fs::path& folder, const std::string& from, const std::string& to) {
    const auto bytes = tooltest::readBytes(folder / "capture-manifest.json");
    std::string text(bytes.begin(), bytes.end());
    const auto at = text.find(from);
    // Ends this function only and not the case that called it. The folder then stays as it was,
    // and the case fails on its verdict as well.
    ASSERT_NE(at, std::string::npos) << from << " in\n" << text;
    text.replace(at, from.size(), to);
    rewrite(folder / "capture-manifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The manifest with its list of files edited, written in its own form.
void editListedFiles(const fs::path& folder,
                     const std::function<void(std::vector<capturefolder::ManifestFile>&)>& edit) {
    const auto bytes = tooltest::readBytes(folder / "capture-manifest.json");
    // Goes through the program's own reader and writer, so the result is well-formed however the
    // list was changed and a case tests the verdict, not the parsing.
    auto reading = capturefolder::readCaptureManifest(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(reading.manifest) << testing::PrintToString(reading.problems);
    edit(reading.manifest->files);
    const std::string text = capturefolder::manifestText(*reading.manifest);
    rewrite(folder / "capture-manifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Tests whether the path starts with the strip's folder: searching backwards from position 0 can
// match only there. The closing slash keeps 0001 from matching a folder such as 00010.
bool ofStrip(const capturefolder::ManifestFile& file, const std::string& number) {
    return file.path.rfind("strips/" + number + "/", 0) == 0;
}

// Strip 0002's files listed first, before the whole's and strip 0001's.
void listStripsOutOfOrder(const fs::path& folder) {
    editListedFiles(folder, [](std::vector<capturefolder::ManifestFile>& files) {
        // The stable form keeps the order within both groups, so the one thing that changes is
        // that strip 0002 comes before the rest.
        std::stable_partition(files.begin(), files.end(), [](const auto& file) { return ofStrip(file, "0002"); });
    });
}

// The manifest made anew of the folder as it is, as a tool that recorded
// what it wrote would.
void manifestAnew(const fs::path& folder, bool inStrips, bool pictures) {
    // Gives the region by kind, from 0,0 to 6,5 or to 4097,4096, and not from the files. Called
    // after a case has changed a file, it lists that file with its present checksum, so the file
    // agrees with the manifest and only a comparison between the files can find the change.
    capturetool::writeCaptureManifest({folder, inStrips ? "large.png" : "small.png", "", 0, 0, inStrips ? 4097 : 6,
                                       inStrips ? 4096 : 5, inStrips, pictures});
}

// The whole's source.rgba joined from strip 2 then strip 1, and a manifest
// made of it as it is.
void joinStripsOutOfOrder(const fs::path& folder) {
    // Strip 2 is one row of 16388 bytes and goes before the 4095 rows of strip 1. The joined file
    // has the right size and the right bytes, but in the wrong order.
    auto joined = tooltest::readBytes(folder / "strips/0002/source.rgba");
    const auto first = tooltest::readBytes(folder / "strips/0001/source.rgba");
    joined.insert(joined.end(), first.begin(), first.end());
    rewrite(folder / "source.rgba", joined);
    // Has to come after the rewrite, or the manifest would still hold the right file's checksum
    // and the plain content check would find the difference first.
    manifestAnew(folder, true, false);
}

TEST_F(CaptureByManifest, AManifestIsNotWrittenWhenAFileOfTheCaptureCannotBeRead) {
    const fs::path folder = copyOf(Kind::small);
    // The old manifest is removed so that one found at the end can come only from the call under
    // test.
    fs::remove(folder / "capture-manifest.json");
    fs::remove(folder / "selection.png");
    try {
        manifestAnew(folder, false, true);
        ADD_FAILURE() << "a manifest was written without selection.png";
    } catch (const std::runtime_error& failure) {
        // The message is compared in full: it names the manifest that could not be written and,
        // after it, the file and the reason that stopped it.
        EXPECT_EQ(std::string(failure.what()), "cannot write " + (folder / "capture-manifest.json").string() +
                                                   ": cannot open " + (folder / "selection.png").string() +
                                                   ": No such file or directory");
    }
    // A failed write must leave no partly written file behind either. Anything whose name starts
    // with .capture-manifest would be one.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().rfind(".capture-manifest", 0), 0u) << entry.path();
    }
    EXPECT_FALSE(fs::exists(folder / "capture-manifest.json"));
}

TEST_F(CaptureByManifest, AnUntouchedCaptureIsConsistentByContentAndAFreshCopyToo) {
    for (const Kind kind : {Kind::small, Kind::strips}) {
        const fs::path folder = copyOf(kind);
        // A copy without the file times (cp without -p): a manifest does not mind.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // Changes times only. The linked originals share them, but their bytes stay as they
            // are.
            if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::file_time_type::clock::now());
        }
        // Five seconds newer than the record, which without a manifest would be reported as a
        // stale capture. With one, the contents decide.
        fs::last_write_time(folder / "source.rgba",
                            fs::last_write_time(folder / "native-result.json") + std::chrono::seconds(5));
        const auto run = runVerify(folder);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out, folder.string() + (kind == Kind::small
                                                  ? ": consistent, every file matches its checksum: a 6 x 5 capture\n"
                                                  : ": consistent, every file matches its checksum: a 4097 x 4096 "
                                                    "capture in 2 strips\n"));
        // The next round copies to the same path, which has to be free.
        fs::remove_all(folder);
    }
}

// The joined whole is compared with the strips in their order, whatever the
// order the manifest lists them in.
TEST_F(CaptureByManifest, AManifestListingItsStripsInAnotherOrderIsConsistent) {
    const fs::path folder = copyOf(Kind::strips);
    listStripsOutOfOrder(folder);
    // The bytes on disk are untouched and each still has its checksum. A verifier that joined the
    // strips as listed, 0002 before 0001, would wrongly find the whole different from them.
    const auto run = runVerify(folder);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, folder.string() + ": consistent, every file matches its checksum: a 4097 x 4096 capture in 2 "
                                         "strips\n");
}

TEST_F(CaptureByManifest, EachDamageIsFoundByContentAndNamedWithWhatDiffers) {
    using Spoil = std::function<void(const fs::path&)>;
    // A table of one change each to a good copy. Some cases break a file so that it no longer fits
    // the manifest; others make the manifest anew or edit it, so that every file fits its entry
    // and the error lies between the record, the strips and the whole. Links and outside paths
    // form a third group, where the bytes may be right but do not belong to the folder.
    const struct {
        const char* name;
        Kind kind;
        Spoil spoil;
        std::string problem; // one line of qbv-verify's, from its start; OUT for the folder
        bool alone = false;  // and the only one: nothing else is wrong with the folder
    } cases[] = {
        {"a byte of source.rgba", Kind::small, [](const fs::path& f) { flipByte(f / "source.rgba", 61); },
         "source.rgba differs from the manifest in its content: its xxh128 is "},
        {"a byte of selection.mask", Kind::small, [](const fs::path& f) { flipByte(f / "selection.mask", 0); },
         "selection.mask differs from the manifest in its content: its xxh128 is "},
        {"a byte of the record", Kind::small,
         [](const fs::path& f) { flipByte(f / "native-result.json", 2); }, // "ok" becomes "nk"
         "native-result.json differs from the manifest in its content: its xxh128 is "},
        {"a byte of a picture", Kind::small, [](const fs::path& f) { flipByte(f / "source.png", 40); },
         "source.png differs from the manifest in its content"},
        {"source.rgba cut short", Kind::small,
         [](const fs::path& f) {
             auto bytes = tooltest::readBytes(f / "source.rgba");
             // One byte off the 120 of a 6 x 5 capture. The size is reported, since a file of
             // another length cannot have the listed content.
             bytes.pop_back();
             rewrite(f / "source.rgba", bytes);
         },
         "source.rgba holds 119 bytes; the manifest lists 120 bytes"},
        {"selection.mask gone", Kind::small, [](const fs::path& f) { fs::remove(f / "selection.mask"); },
         "selection.mask is missing; the manifest lists it with 30 bytes"},
        {"the record of an earlier 3 x 2 capture", Kind::small,
         [](const fs::path& f) {
             const std::string record = R"({"ok":true,"width":3,"height":2,"protocol":1})";
             // The manifest still has the region 0,0 to 6,5, so the replaced record is also at
             // odds with the region, and not only with its own checksum.
             rewrite(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "capture-manifest.json's region 0,0,6,5 is 6 x 5, not the record's 3 x 2 capture"},
        {"a manifest whose size the record does not give", Kind::small,
         [](const fs::path& f) { editManifest(f, "\"bytes\": 30,", "\"bytes\": 31,"); },
         "capture-manifest.json gives selection.mask 31 bytes; the record's 6 x 5 capture needs 30 bytes"},
        {"a picture of an earlier capture", Kind::small, [](const fs::path& f) { manifestAnew(f, false, false); },
         "source.png is not in the manifest: it was left by an earlier capture"},
        {"a strip folder beside a capture in one piece", Kind::small,
         [](const fs::path& f) { fs::create_directories(f / "strips/0001"); },
         "strips/0001 is not in the manifest: it was left by an earlier capture or put there since"},
        {"a byte of the whole's source.rgba", Kind::strips,
         [](const fs::path& f) { flipByte(f / "source.rgba", 40'000'000); },
         "source.rgba differs from the manifest in its content: its xxh128 is "},
        {"a byte of the whole's selection.mask", Kind::strips,
         [](const fs::path& f) { flipByte(f / "selection.mask", 16'781'311); },
         "selection.mask differs from the manifest in its content: its xxh128 is "},
        {"a byte of a strip's source.rgba", Kind::strips,
         [](const fs::path& f) { flipByte(f / "strips/0002/source.rgba", 3); },
         "strips/0002/source.rgba differs from the manifest in its content: its xxh128 is "},
        {"a strip's selection.mask cut short", Kind::strips,
         [](const fs::path& f) {
             auto bytes = tooltest::readBytes(f / "strips/0001/selection.mask");
             // Keeps the first 4096 of 16777215 bytes, so what is left is unchanged and only the
             // length is wrong.
             bytes.resize(4096);
             rewrite(f / "strips/0001/selection.mask", bytes);
         },
         "strips/0001/selection.mask holds 4096 bytes; the manifest lists 16777215 bytes"},
        {"a whole selection.mask of other bytes than its strips', listed as it is", Kind::strips,
         [](const fs::path& f) {
             // After the manifest is made anew in the next step, this file matches its entry. What
             // remains to be found is that the two strip masks joined do not give the same
             // checksum.
             flipByte(f / "selection.mask", 5);
             manifestAnew(f, true, false);
         },
         "selection.mask is not its strips' selection.mask files joined in order: its xxh128 is "},
        {"a folder where source.png was", Kind::small,
         [](const fs::path& f) {
             fs::remove(f / "source.png");
             // A folder under the name of a listed file: the name is present, so it is not
             // reported as missing, but there is nothing to read.
             fs::create_directory(f / "source.png");
         },
         "source.png is not a plain file"},
        {"a missing strip", Kind::strips, [](const fs::path& f) { fs::remove_all(f / "strips/0002"); },
         "strips/0002/source.rgba is missing; the manifest lists it with 16388 bytes"},
        {"an extra strip folder", Kind::strips,
         [](const fs::path& f) { fs::copy(f / "strips/0002", f / "strips/0003"); },
         "strips/0003 is not in the manifest: it was left by an earlier capture or put there since"},
        {"strips joined in the wrong order, listed as they are", Kind::strips,
         [](const fs::path& f) { joinStripsOutOfOrder(f); },
         "source.rgba is not its strips' source.rgba files joined in order: its xxh128 is "},
        {"a record claiming two billion strips", Kind::strips,
         [](const fs::path& f) {
             // The manifest lists strips 0001 and 0002 and the record claims one strip a row, so
             // everything from 0003 on is given as one range.
             const std::string record = R"({"ok":true,"width":16777216,"height":2147483647,"protocol":1})";
             rewrite(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "capture-manifest.json does not list strips 0003 to 2147483647 of the record's 16777216 x 2147483647 "
         "capture in 2147483647 strips"},
        {"a strip the manifest leaves out", Kind::strips,
         [](const fs::path& f) {
             const auto bytes = tooltest::readBytes(f / "capture-manifest.json");
             std::string text(bytes.begin(), bytes.end());
             // Takes out every line that names a file of strip 0001, which works because the
             // manifest has each file on a line of its own. The rest stays valid JSON as long as
             // the lines removed are not the last in the list, as the last one has no comma.
             for (std::size_t at; (at = text.find("strips/0001/")) != std::string::npos;) {
                 // The character after the previous line break is the start of the line; the erase
                 // below runs to and includes the line's own break.
                 const std::size_t start = text.rfind("\n", at) + 1;
                 text.erase(start, text.find('\n', at) + 1 - start);
             }
             rewrite(f / "capture-manifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));
         },
         "capture-manifest.json does not list strip 0001 of the record's 4097 x 4096 capture in 2 strips"},
        {"the last strip left out of the manifest, its folder gone too", Kind::strips,
         [](const fs::path& f) {
             // Strip 0002 goes from the list and its folder from the disk, so no file is left over
             // and none is missing. Only the record's count of two strips tells that something is
             // gone, which is why it must be the sole problem.
             editListedFiles(f, [](std::vector<capturefolder::ManifestFile>& files) {
                 files.erase(
                     std::remove_if(files.begin(), files.end(), [](const auto& file) { return ofStrip(file, "0002"); }),
                     files.end());
             });
             fs::remove_all(f / "strips/0002");
         },
         "capture-manifest.json does not list strip 0002 of the record's 4097 x 4096 capture in 2 strips", true},
        {"a strip one past the layout, there and listed", Kind::strips,
         [](const fs::path& f) {
             // Copies the three files of strip 0002, so their checksums also hold for the copies
             // and the new entries can reuse them.
             fs::copy(f / "strips/0002", f / "strips/0003");
             editListedFiles(f, [](std::vector<capturefolder::ManifestFile>& files) {
                 // The length is taken before the loop, because the loop itself appends to the
                 // list and would otherwise go on into its own additions.
                 for (std::size_t i = 0, listed = files.size(); i < listed; ++i) {
                     if (!ofStrip(files[i], "0002")) continue;
                     // A copy and not a reference: appending may move the list's storage and leave
                     // a reference pointing nowhere.
                     capturefolder::ManifestFile third = files[i];
                     // The first 12 characters are "strips/0002/", replaced by a folder name of
                     // the same length, so the file name after it stays.
                     third.path.replace(0, 12, "strips/0003/");
                     files.push_back(third);
                 }
             });
         },
         "capture-manifest.json lists strips/0003/source.rgba, which the record's 4097 x 4096 capture in 2 strips "
         "does not have\n  capture-manifest.json lists strips/0003/selection.mask, which the record's 4097 x 4096 "
         "capture in 2 strips does not have\n  capture-manifest.json lists strips/0003/native-result.json, which the "
         "record's 4097 x 4096 capture in 2 strips does not have",
         true},
        {"strips joined in the wrong order, the manifest listing them out of order", Kind::strips,
         [](const fs::path& f) {
             joinStripsOutOfOrder(f);
             // Comes after the join, which makes the manifest anew and would undo the changed
             // order. The wrong join must be found although the manifest's list happens to follow
             // the same wrong order.
             listStripsOutOfOrder(f);
         },
         "source.rgba is not its strips' source.rgba files joined in order: its xxh128 is "},
        {"a strip folder of another name for strip 1", Kind::strips,
         [](const fs::path& f) { fs::copy(f / "strips/0001", f / "strips/00001"); },
         "strips/00001 is not in the manifest: it was left by an earlier capture or put there since"},
        {"strips a link beside a capture in one piece", Kind::small,
         [](const fs::path& f) {
             // Made next to the capture and not inside it, with a folder named like a strip. The
             // link itself is to be reported, not what is found behind it.
             fs::create_directories(f.parent_path() / "elsewhere/0001");
             fs::create_directory_symlink(f.parent_path() / "elsewhere", f / "strips");
         },
         "strips is a symbolic link, not the folder the capture made"},
        {"a region wider than the record's capture", Kind::small,
         [](const fs::path& f) { editManifest(f, "\"right\": 6", "\"right\": 7"); },
         "capture-manifest.json's region 0,0,7,5 is 7 x 5, not the record's 6 x 5 capture"},
        {"a region shorter than the record's capture", Kind::small,
         [](const fs::path& f) { editManifest(f, "\"bottom\": 5", "\"bottom\": 4"); },
         "capture-manifest.json's region 0,0,6,4 is 6 x 4, not the record's 6 x 5 capture"},
        {"a strip of other rows, listed as it is", Kind::strips,
         [](const fs::path& f) {
             // The record says two rows where the layout has one left over. Since the manifest is
             // made anew below, the checksum of this record fits and only its stated size is
             // wrong.
             const std::string record = R"({"ok":true,"width":4097,"height":2,"protocol":1})";
             rewrite(f / "strips/0002/native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
             manifestAnew(f, true, false);
         },
         "strip 0002's record is of a 4097 x 2 capture; the whole's strip 2 is 4097 x 1"},
        {"a strip that is a link out of the folder", Kind::strips,
         [](const fs::path& f) {
             // The strip's files are moved out unchanged and remain reachable through the link, so
             // their contents would match. The refusal has to come before they are read.
             fs::rename(f / "strips/0002", f.parent_path() / "elsewhere");
             fs::create_directory_symlink(f.parent_path() / "elsewhere", f / "strips/0002");
         },
         "strips/0002/source.rgba was not read: strips/0002 is a symbolic link, not a folder the capture made"},
        {"the record a link to one out of the folder", Kind::small,
         [](const fs::path& f) {
             // The same for a single file: the bytes behind the link are the very ones the capture
             // wrote, so a check by content alone would accept them.
             fs::rename(f / "native-result.json", f.parent_path() / "record");
             fs::create_symlink(f.parent_path() / "record", f / "native-result.json");
         },
         "native-result.json is a symbolic link, not the file the capture wrote"},
        {"a manifest that is not JSON", Kind::small,
         [](const fs::path& f) { rewrite(f / "capture-manifest.json", {'{'}); },
         "capture-manifest.json is damaged: not JSON: "},
        {"a manifest of an unknown version", Kind::small,
         [](const fs::path& f) { editManifest(f, "\"manifest\": 1", "\"manifest\": 7"); },
         "capture-manifest.json is of version 7, which this qbv-verify does not read (it reads version 1)"},
        {"a manifest with a size of the wrong type", Kind::strips,
         [](const fs::path& f) { editManifest(f, "\"bytes\": 67125248", "\"bytes\": [67125248]"); },
         "capture-manifest.json is damaged: \"files\" item 1's \"bytes\" is not a whole number"},
        // A path out of the folder to a file with the listed bytes: never read.
        {"a manifest with a path out of the folder", Kind::small,
         [](const fs::path& f) {
             // The copy has the listed size and checksum, so if the verifier followed the path it
             // would find nothing wrong.
             fs::copy_file(f / "source.png", f.parent_path() / "source.png");
             editManifest(f, "\"source.png\"", "\"../source.png\"");
         },
         "capture-manifest.json is damaged: \"files\" item 4's path \"../source.png\" leaves the capture folder"},
        {"a manifest with an absolute path", Kind::small,
         [](const fs::path& f) { editManifest(f, "\"source.png\"", quoted((f / "source.png").string())); },
         "capture-manifest.json is damaged: \"files\" item 4's path \"OUT/source.png\" is absolute: a manifest lists "
         "files inside its folder"},
        {"a manifest that is a link", Kind::small,
         [](const fs::path& f) {
             // A complete manifest that could be read through the link. It is refused because it
             // is not a plain file in the folder.
             fs::rename(f / "capture-manifest.json", f.parent_path() / "manifest");
             fs::create_symlink(f.parent_path() / "manifest", f / "capture-manifest.json");
         },
         "capture-manifest.json is a symbolic link, not the file qbv-capture wrote"},
        // Not a folder without a manifest, judged by sizes and times.
        {"a manifest that is a link to nothing", Kind::small,
         [](const fs::path& f) {
             fs::remove(f / "capture-manifest.json");
             // A test for existence that follows links would say there is no manifest and fall
             // back to sizes and times, which this folder would pass.
             fs::create_symlink(f.parent_path() / "nowhere", f / "capture-manifest.json");
         },
         "capture-manifest.json is a symbolic link, not the file qbv-capture wrote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied anew for each case, so damage from one does not reach the next.
        const fs::path folder = copyOf(c.kind);
        c.spoil(folder);
        const auto run = runVerify(folder);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        std::string problem = c.problem;
        // Puts the real folder in place of the marker, as the path of the copy is known only now.
        // A case without the marker is left as it is.
        if (const auto at = problem.find("OUT"); at != std::string::npos) problem.replace(at, 3, folder.string());
        EXPECT_EQ(run.out.rfind(folder.string() + ": not consistent\n", 0), 0u) << run.out;
        // The line break and two spaces before the problem tie it to the start of a line. Its end
        // is left open, so a case can stop before a checksum it does not know.
        EXPECT_NE(run.out.find("\n  " + problem), std::string::npos) << run.out;
        if (c.alone) {
            // Nothing before, between or after the expected lines: a consequence reported as a
            // second problem would fail here.
            EXPECT_EQ(run.out, folder.string() + ": not consistent\n  " + problem + "\n");
        }
        // Clears the whole parent and not just the copy, because several cases leave things beside
        // it, such as elsewhere, record and manifest. A leftover of that name would get in the way
        // of the next case that uses it.
        fs::remove_all(work.path());
        fs::create_directory(work.path());
    }
}

} // namespace
