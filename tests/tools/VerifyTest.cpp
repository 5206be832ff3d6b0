// The verify command's verdicts on capture folders: one consistent capture,
// and each way a folder can fail to be one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/verify/CaptureFolder.h"

namespace {

namespace fs = std::filesystem;
using verify::verifyCaptureFolder;

// A 3 x 2 capture as the module leaves it: pixel files first, record last.
void writeCapture(const fs::path& folder,
                  const std::string& record = R"({"ok":true,"width":3,"height":2,"protocol":1})",
                  std::size_t rgbaBytes = 24, std::size_t maskBytes = 6) {
    tooltest::writeBytes(folder / "source.rgba", std::vector<std::uint8_t>(rgbaBytes, 7));
    tooltest::writeBytes(folder / "selection.mask", std::vector<std::uint8_t>(maskBytes, 255));
    tooltest::writeBytes(folder / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
}

// Makes `path` one second newer than `than`, whatever the clock's resolution.
void makeNewer(const fs::path& path, const fs::path& than) {
    fs::last_write_time(path, fs::last_write_time(than) + std::chrono::seconds(1));
}

std::string allProblems(const verify::CaptureVerdict& verdict) {
    std::string text;
    for (const auto& problem : verdict.problems) text += problem + "\n";
    return text;
}

void expectProblem(const fs::path& folder, const std::string& expected, const std::string& name) {
    const auto verdict = verifyCaptureFolder(folder);
    EXPECT_FALSE(verdict.consistent) << name;
    EXPECT_NE(allProblems(verdict).find(expected), std::string::npos) << name << ":\n" << allProblems(verdict);
}

TEST(Verify, ConsistentCaptureIsAccepted) {
    TempDirectory folder;
    writeCapture(folder.path());
    const auto verdict = verifyCaptureFolder(folder.path());
    EXPECT_TRUE(verdict.consistent) << allProblems(verdict);
    EXPECT_EQ(verdict.width, 3);
    EXPECT_EQ(verdict.height, 2);
}

TEST(Verify, RecordWithWhiteSpaceAndOtherKeyOrderStillParses) {
    TempDirectory folder;
    writeCapture(folder.path(), " {\n \"protocol\" : 1, \"height\":2,\"width\":3 ,\"ok\":true}\r\n");
    EXPECT_TRUE(verifyCaptureFolder(folder.path()).consistent);
}

TEST(Verify, RecordLeftByAnEarlierCaptureBesideNewerPixelFilesIsStale) {
    for (const char* newer : {"source.rgba", "selection.mask"}) {
        TempDirectory folder;
        writeCapture(folder.path());
        makeNewer(folder.path() / newer, folder.path() / "native-result.json");
        expectProblem(folder.path(), std::string(newer) + " is newer than the result record", newer);
    }
}

TEST(Verify, LaterFailedCaptureOfAnotherSizeIsCaught) {
    // An earlier 3 x 2 capture, then a 4 x 4 one that wrote its pixel files
    // and failed before its record.
    TempDirectory folder;
    writeCapture(folder.path());
    tooltest::writeBytes(folder.path() / "source.rgba", std::vector<std::uint8_t>(64, 1));
    makeNewer(folder.path() / "source.rgba", folder.path() / "native-result.json");
    const auto verdict = verifyCaptureFolder(folder.path());
    EXPECT_FALSE(verdict.consistent);
    const std::string problems = allProblems(verdict);
    EXPECT_NE(problems.find("source.rgba holds 64 bytes; the record's 3 x 2 capture needs 24"), std::string::npos)
        << problems;
    EXPECT_NE(problems.find("newer than the result record"), std::string::npos) << problems;
}

TEST(Verify, PixelFilesOfTheWrongSizeAreCaught) {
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
        writeCapture(folder.path(), R"({"ok":true,"width":3,"height":2,"protocol":1})", c.rgba, c.mask);
        expectProblem(folder.path(), c.problem, c.name);
    }
}

TEST(Verify, MalformedOrWrongRecordsAreCaught) {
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
        writeCapture(folder.path(), c.record);
        expectProblem(folder.path(), c.problem, c.name);
    }
}

TEST(Verify, MissingPiecesAreNamed) {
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
    TempDirectory folder;
    expectProblem(folder.path() / "nowhere", "no such folder", "missing folder");
    expectProblem(folder.path(), "no result record", "empty folder");
}

// A capture of 8192 x 4097 in strips as the capture tool leaves it: three
// strips of 2048, 2048 and 1 rows, then the joined files, then the whole's
// record. The pixel files are sparse: only their sizes are judged.
constexpr std::int64_t stripWidth = 8192;
constexpr std::int64_t stripRowsEach[] = {2048, 2048, 1};

std::string recordOf(std::int64_t width, std::int64_t height) {
    return "{\"ok\":true,\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"protocol\":1}";
}

void writeSparseCapture(const fs::path& folder, std::int64_t width, std::int64_t height) {
    fs::create_directories(folder);
    const auto pixels = static_cast<std::uintmax_t>(width * height);
    for (const auto& [name, size] : {std::pair{"source.rgba", 4 * pixels}, std::pair{"selection.mask", pixels}}) {
        tooltest::writeBytes(folder / name, {});
        fs::resize_file(folder / name, size);
    }
    const std::string record = recordOf(width, height);
    tooltest::writeBytes(folder / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
}

// The strips of `rows` rows each at `width`, then the whole.
void writeCaptureInStrips(const fs::path& folder, std::int64_t width = stripWidth,
                          const std::vector<std::int64_t>& rows = {std::begin(stripRowsEach),
                                                                   std::end(stripRowsEach)}) {
    std::int64_t height = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        writeSparseCapture(folder / "strips" / ("000" + std::to_string(i + 1)), width, rows[i]);
        height += rows[i];
    }
    writeSparseCapture(folder, width, height);
}

TEST(Verify, CaptureInStripsIsAcceptedWithItsStrips) {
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
        EXPECT_EQ(verdict.strips, whole.rows.size()) << whole.width;
    }
}

TEST(Verify, CaptureInStripsThatDoesNotAddUpIsCaught) {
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
             writeSparseCapture(f / "strips/0003", stripWidth, 2);
             makeNewer(f / "native-result.json", f / "strips/0003/native-result.json");
         },
         "strip 0003 is a 8192 x 2 capture; the whole's strip 3 is 8192 x 1"},
        {"a strip of another width",
         [](const fs::path& f) {
             writeSparseCapture(f / "strips/0001", 4096, 4096);
             makeNewer(f / "native-result.json", f / "strips/0001/native-result.json");
         },
         "strip 0001 is a 4096 x 4096 capture; the whole's strip 1 is 8192 x 2048"},
        {"a strip captured after the whole",
         [](const fs::path& f) {
             for (const char* name : {"source.rgba", "selection.mask", "native-result.json"}) {
                 makeNewer(f / "strips/0001" / name, f / "native-result.json");
             }
         },
         "strip 0001's record is newer than the whole's"},
        {"a joined file cut short", [](const fs::path& f) { fs::resize_file(f / "source.rgba", 4096); },
         "source.rgba holds 4096 bytes; the record's 8192 x 4097 capture needs 134250496"},
        {"a row wider than a capture",
         [](const fs::path& f) {
             const std::string record = recordOf(16777217, 2);
             tooltest::writeBytes(f / "native-result.json", std::vector<std::uint8_t>(record.begin(), record.end()));
         },
         "no strip can hold a row"},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        writeCaptureInStrips(folder.path());
        c.spoil(folder.path());
        expectProblem(folder.path(), c.problem, c.name);
    }
}

TEST(Verify, CommandExitsZeroOnlyForAConsistentFolder) {
    TempDirectory folder;
    writeCapture(folder.path());
    const std::string program = QBV_VERIFY_PROGRAM;
    const std::string quiet = " >/dev/null 2>&1";
    const auto exitOf = [&](const std::string& arguments) {
        const int status = std::system((program + " " + arguments + quiet).c_str());
        return WEXITSTATUS(status);
    };
    // Built by appending: GCC 12 at -O3 takes "'" + a temporary string for an
    // overlapping copy (-Wrestrict).
    const auto quoted = [](const fs::path& path) {
        std::string word = "'";
        word += path.string();
        word += '\'';
        return word;
    };
    EXPECT_EQ(exitOf(quoted(folder.path())), 0);
    TempDirectory inStrips;
    writeCaptureInStrips(inStrips.path());
    EXPECT_EQ(exitOf(quoted(inStrips.path()) + " | grep -qx 'consistent: a 8192 x 4097 capture in 3 strips in " +
                     inStrips.path().string() + "'"),
              0);
    tooltest::writeBytes(folder.path() / "selection.mask", std::vector<std::uint8_t>(5, 255));
    makeNewer(folder.path() / "native-result.json", folder.path() / "selection.mask");
    EXPECT_EQ(exitOf(quoted(folder.path())), 1);
    EXPECT_EQ(exitOf(quoted(folder.path() / "nowhere")), 1);
    EXPECT_EQ(exitOf(""), 2);
}

} // namespace
