// The verify command's verdicts on capture folders: one consistent capture,
// and each way a folder can fail to be one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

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
    tooltest::writeBytes(folder.path() / "selection.mask", std::vector<std::uint8_t>(5, 255));
    makeNewer(folder.path() / "native-result.json", folder.path() / "selection.mask");
    EXPECT_EQ(exitOf(quoted(folder.path())), 1);
    EXPECT_EQ(exitOf(quoted(folder.path() / "nowhere")), 1);
    EXPECT_EQ(exitOf(""), 2);
}

} // namespace
