// Output directories a user's script may well send: spaces, accents, CJK,
// characters above U+FFFF and at the edges of their encodings, names at and
// over the file system's limits, paths whose percent-encoded form reaches
// the request's 16,000 bytes, and an existing file where the directory
// should be. Each capture either
// writes its three files into exactly the directory named, or fails with
// "Cannot create output" and writes nothing anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/DirectoryTree.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr const char* outputNames[] = {"source.rgba", "selection.mask", "native-result.json"};
constexpr std::size_t requestLimit = 16000; // bytes of the percent-encoded directory
constexpr std::size_t deepPathBytes = 3960; // UTF-8 bytes of the deep directories that still work

enum class Expect {
    Works,  // in both builds
    Fails,  // in both builds, with "Cannot create output"
    Either, // the platform decides (path limits, names Windows refuses)
};

// Where the directory is and what is already there.
enum class Setup {
    Directories, // every component made as a directory
    Nothing,     // nothing made: the name cannot exist
    FileAtEnd,   // the components but the last made; the last is a file
    FileInside,  // a file where the second to last component should be
};

// A directory of the case, given the length of the base directory in
// encoded and in UTF-8 bytes.
struct HostileCase {
    const char* name;
    std::vector<std::string> (*components)(std::size_t baseEncoded, std::size_t baseUtf8);
    Setup setup;
    Expect native;
    Expect underWine;
};

std::string repeat(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

std::size_t encodedLength(const std::string& utf8) {
    return simhost::percentEncode(utf8).size();
}

// Components of `unit` repeated up to 255 bytes each, then ASCII ones, so
// that the path's length (encoded or UTF-8, as `measure` says) grows from
// `base` to exactly `target`.
std::vector<std::string> componentsUpTo(std::size_t base, std::size_t target, const std::string& unit,
                                        std::size_t (*measure)(const std::string&)) {
    const std::string name = repeat(unit, 255 / unit.size());
    const std::size_t step = 1 + measure(name); // the '/' and the name
    std::vector<std::string> components;
    std::size_t length = base;
    while (length + step + 2 * 256 < target) {
        components.push_back(name);
        length += step;
    }
    // ASCII components of at most 255 letters ("/" and the name) for the rest.
    char letter = 'a';
    while (length < target) {
        std::size_t take = std::min<std::size_t>(256, target - length);
        if (target - length - take == 1) {
            take -= 1;
        }
        components.push_back(std::string(take - 1, letter++));
        length += take;
    }
    return components;
}

std::size_t utf8Length(const std::string& utf8) {
    return utf8.size();
}

const HostileCase hostileCases[] = {
    {"Spaces",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"with  two spaces", " leading space", "a b c"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    {"Accents",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"caf\u00e9", "cafe\u0301 d\u00e9j\u00e0"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    {"Japanese",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"\u65e5\u672c", "\u753b\u50cf \u51fa\u529b"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    {"AboveUFFFF",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"\U0001F600 smile", "\U0001D11E\U00020BB7"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    // Surrogate pairs whose low half is the last one, DFFF.
    {"LowHalfDFFF",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"\U0001F3FF dark", "\U0010FFFF"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    // The last character of two UTF-8 bytes and the first of three.
    {"TwoAndThreeByteEdge",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"\u07FF two", "\u0800 three"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    // The last character of three UTF-8 bytes and the first of four, whose
    // surrogate pair D800 DC00 has the first low half.
    {"ThreeAndFourByteEdge",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"\uFFFF three", "\U00010000 four"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    {"PercentAndPlus",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"100% + 50%25", "a+b=c&d#e"};
     },
     Setup::Directories, Expect::Works, Expect::Works},
    // Windows refuses these characters, and drops a trailing dot or space
    // from the name it makes, so that the directory is then not found.
    {"NamesWindowsRefuses", [](std::size_t, std::size_t) { return std::vector<std::string>{"a:b?c*d|e\"f<g>h"}; },
     Setup::Directories, Expect::Works, Expect::Either},
    {"TrailingDotAndSpace",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"dot.", "space "};
     },
     Setup::Directories, Expect::Works, Expect::Either},
    // A name of 255 bytes is the longest a Linux file system takes; 256 is too long.
    {"LongestName", [](std::size_t, std::size_t) { return std::vector<std::string>{repeat("\u65e5", 85)}; },
     Setup::Directories, Expect::Works, Expect::Works},
    {"NameTooLong", [](std::size_t, std::size_t) { return std::vector<std::string>{repeat("\U0001F600", 64)}; },
     Setup::Nothing, Expect::Fails, Expect::Fails},
    // Deep paths of 3,960 bytes, inside the 4,096-byte limit of a Linux path
    // also with the prefix's directory that Wine puts before it, encoded as
    // ASCII and mostly as CJK (over 10,000 encoded bytes).
    {"DeepAscii", [](std::size_t, std::size_t utf8) { return componentsUpTo(utf8, deepPathBytes, "x", &utf8Length); },
     Setup::Directories, Expect::Works, Expect::Either},
    {"DeepCjk",
     [](std::size_t, std::size_t utf8) { return componentsUpTo(utf8, deepPathBytes, "\u65e5", &utf8Length); },
     Setup::Directories, Expect::Works, Expect::Either},
    // Encoded at exactly the request's limit: a real directory natively
    // (made one level at a time), too deep for any path call.
    {"EncodedAtTheLimit",
     [](std::size_t encoded, std::size_t) { return componentsUpTo(encoded, requestLimit, "\u65e5", &encodedLength); },
     Setup::Directories, Expect::Fails, Expect::Fails},
    {"ExistingFile", [](std::size_t, std::size_t) { return std::vector<std::string>{"occupied"}; }, Setup::FileAtEnd,
     Expect::Fails, Expect::Fails},
    {"FileInsideThePath",
     [](std::size_t, std::size_t) {
         return std::vector<std::string>{"occupied", "inner"};
     },
     Setup::FileInside, Expect::Fails, Expect::Fails},
};

using FileSizes = std::map<std::string, std::uintmax_t>;

// The files in which `seen` differs from `expected`, one a line, each path
// shortened to its end.
std::string differences(const FileSizes& expected, const FileSizes& seen) {
    const auto shortened = [](const std::string& path) {
        return path.size() <= 90 ? path : "..." + path.substr(path.size() - 87);
    };
    std::string text;
    for (const auto& [path, size] : expected) {
        const auto found = seen.find(path);
        if (found == seen.end()) {
            text += "\n  missing: " + shortened(path);
        } else if (found->second != size) {
            text +=
                "\n  " + std::to_string(found->second) + " bytes, not " + std::to_string(size) + ": " + shortened(path);
        }
    }
    for (const auto& [path, size] : seen) {
        if (expected.find(path) == expected.end()) {
            text += "\n  unexpected: " + shortened(path);
        }
    }
    return text;
}

class HostilePaths : public testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        base_ = temporary_.path() / "hostile";
        fs::create_directory(base_);
    }
    void TearDown() override { removeTree(base_); }

    // Output files that exist directly in `directory`.
    static std::set<std::string> outputsIn(const fs::path& directory) {
        std::set<std::string> found;
        for (const char* name : outputNames) {
            std::error_code error;
            if (fs::exists(directory / name, error)) {
                found.insert(name);
            }
        }
        return found;
    }

    TempDirectory temporary_;
    fs::path base_;
};

constexpr char occupiedText[] = "a file, not a directory";

TEST_P(HostilePaths, WorksInThatDirectoryOrFailsWritingNothing) {
    const HostileCase& c = GetParam();
    const std::string baseUtf8 = utf8Path(base_);
    const std::vector<std::string> components = c.components(simhost::percentEncode(baseUtf8).size(), baseUtf8.size());
    std::string relative;
    for (const std::string& component : components) {
        if (!relative.empty()) {
            relative += '/';
        }
        relative += component;
    }
    const std::string encoded = simhost::percentEncode(baseUtf8 + "/" + relative);
    ASSERT_LE(encoded.size(), requestLimit);
    if (std::string(c.name) == "EncodedAtTheLimit") {
        ASSERT_EQ(encoded.size(), requestLimit);
    }

    switch (c.setup) {
    case Setup::Directories: {
        const std::size_t made = makeDirectories(base_, components);
#if !defined(_WIN32)
        ASSERT_EQ(made, components.size()) << "natively every level can be made, one at a time";
#else
        if (made < components.size()) {
            std::cout << "[figures] " << c.name << ": Wine made " << made << " of " << components.size() << " levels\n";
        }
#endif
        break;
    }
    case Setup::Nothing: break;
    case Setup::FileAtEnd:
    case Setup::FileInside: {
        const std::size_t directories = components.size() - (c.setup == Setup::FileAtEnd ? 1 : 2);
        makeDirectories(base_, std::vector<std::string>(components.begin(), components.begin() + directories));
        fs::path file = base_;
        for (std::size_t i = 0; i <= directories; ++i) {
            file /= pathFromUtf8(components[i]);
        }
        writeFileBytes(file, occupiedText);
        break;
    }
    }
    const auto before = filesBelow(base_);
    const std::set<std::string> besideBefore = outputsIn(temporary_.path().parent_path());
    const std::set<std::string> inWorkingDirectoryBefore = outputsIn(fs::current_path());

    const CaptureScenario scenario = rgbScenario();
    simhost::SimulatedHost host{scenario.document, scenario.request(encoded)};
    const DescribeOnFailure describeHost{host};
    const simhost::RunReport report = host.run(modulePluginMain());

    EXPECT_FALSE(report.exceptionEscaped);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_TRUE(givenBackInReverseOrder(host.log()));
    const auto after = filesBelow(base_);
    const bool worked = report.result == 0;
    if (worked) {
        const CaptureOutput expected = expectedOutput(scenario);
        FileSizes expectedFiles = before;
        expectedFiles[relative + "/source.rgba"] = expected.source.size();
        expectedFiles[relative + "/selection.mask"] = expected.mask.size();
        expectedFiles[relative + "/native-result.json"] = expected.record.size();
        const std::string wrong = differences(expectedFiles, after);
        EXPECT_TRUE(wrong.empty()) << "not the three files in exactly the directory named:" << wrong;
    } else {
        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, "Cannot create output");
        const std::string wrong = differences(before, after);
        EXPECT_TRUE(wrong.empty()) << "a failed capture changed files:" << wrong;
    }
    EXPECT_EQ(outputsIn(temporary_.path().parent_path()), besideBefore);
    EXPECT_EQ(outputsIn(fs::current_path()), inWorkingDirectoryBefore);
    if (c.setup == Setup::FileAtEnd || c.setup == Setup::FileInside) {
        fs::path file = base_ / pathFromUtf8(components[0]);
        EXPECT_EQ(readFileBytes(file), Bytes(std::begin(occupiedText), std::end(occupiedText) - 1));
    }

#if defined(_WIN32)
    const Expect expect = c.underWine;
#else
    const Expect expect = c.native;
#endif
    if (expect == Expect::Works) {
        EXPECT_TRUE(worked) << report.message;
    } else if (expect == Expect::Fails) {
        EXPECT_FALSE(worked);
    }
    std::cout << "[figures] " << c.name << ": encoded " << encoded.size() << " bytes, UTF-8 "
              << (baseUtf8.size() + 1 + relative.size()) << " bytes: " << (worked ? "works" : report.message) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Directories, HostilePaths, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
