// The programs' command lines in the forms GNU tools take: --name=VALUE,
// a one-letter alias with its value apart or attached, "--" before an
// operand that starts with '-', and an option given twice refused unless
// its row repeats; through the one option table, in the table itself and
// in the capture tool's and the host program's parsers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture-tool/CaptureOptions.h"
#include "tools/common/OptionTable.h"
#include "tools/host-program/HostCommandLine.h"

namespace {

using toolcommon::OptionError;

struct Picked {
    bool help = false;
    bool flag = false;
    std::string out;
    std::vector<std::string> tags;
    std::vector<std::string> operands;
};

const toolcommon::OptionRow<Picked> table[] = {
    {"--flag", nullptr, nullptr, "a flag", [](Picked& p, const std::string&) { p.flag = true; }},
    {"--out", "-o", "DIR", "a folder", [](Picked& p, const std::string& v) { p.out = v; }},
    {"--tag", nullptr, "T", "repeats", [](Picked& p, const std::string& v) { p.tags.push_back(v); }, true},
    toolcommon::helpOption<Picked>(),
};

Picked parse(const std::vector<std::string>& words) {
    Picked picked;
    toolcommon::applyOptions(std::span<const toolcommon::OptionRow<Picked>>(table), words, picked, {},
                             [&picked](const std::string& word) { picked.operands.push_back(word); });
    return picked;
}

TEST(OptionTable, TakesTheUsualFormsOfAnOption) {
    const struct {
        std::vector<std::string> words;
        std::string out;
        std::vector<std::string> operands;
        bool flag;
    } cases[] = {
        {{"--out", "a"}, "a", {}, false},
        {{"--out=a"}, "a", {}, false},
        {{"--out="}, "", {}, false},       // an empty value, said so
        {{"--out=b=c"}, "b=c", {}, false}, // only the first '=' splits
        {{"-o", "a"}, "a", {}, false},
        {{"-oa"}, "a", {}, false},
        {{"-o", "-x"}, "-x", {}, false}, // a value may start with '-'
        {{"x", "--flag", "y"}, "", {"x", "y"}, true},
        {{"-", "--out", "a"}, "a", {"-"}, false}, // "-" alone is an operand
        {{"--", "-o", "--flag", "--"}, "", {"-o", "--flag", "--"}, false},
        {{"--flag", "--", "-V"}, "", {"-V"}, true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& word : c.words) shown += word + " ";
        const Picked picked = parse(c.words);
        EXPECT_EQ(picked.out, c.out) << shown;
        EXPECT_EQ(picked.operands, c.operands) << shown;
        EXPECT_EQ(picked.flag, c.flag) << shown;
    }
    EXPECT_EQ(parse({"--tag", "a", "--tag=b"}).tags, (std::vector<std::string>{"a", "b"}));
}

TEST(OptionTable, RefusesWhatItCannotTakeNamingTheOption) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--out", "a", "--out", "b"}, "--out (-o) is given more than once"},
        {{"-o", "a", "--out=b"}, "--out (-o) is given more than once"},
        {{"--flag", "--flag"}, "--flag is given more than once"},
        {{"--flag=yes"}, "--flag takes no value: --flag=yes"},
        {{"--out"}, "--out needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--outer"}, "unknown option --outer"},
        {{"--out-x=a"}, "unknown option --out-x=a"},
        {{"-x"}, "unknown option -x"},
        {{"-hx"}, "unknown option -hx"}, // a flag's letter takes nothing attached
    };
    for (const auto& c : cases) {
        try {
            parse(c.words);
            ADD_FAILURE() << c.message << ": taken";
        } catch (const OptionError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Without an operand handler an operand is unexpected, after "--" too.
    Picked picked;
    for (const std::vector<std::string>& words : {std::vector<std::string>{"x"}, {"--", "x"}}) {
        try {
            toolcommon::applyOptions(std::span<const toolcommon::OptionRow<Picked>>(table), words, picked);
            ADD_FAILURE() << "an operand was taken without a handler";
        } catch (const OptionError& error) {
            EXPECT_STREQ(error.what(), "unexpected argument x");
        }
    }
}

TEST(CaptureCommandLine, TakesTheUsualFormsOfItsOptions) {
    const struct {
        std::vector<std::string> words;
        std::string image;
        std::string out;
    } cases[] = {
        {{"photo.png", "-o", "/tmp/a"}, "photo.png", "/tmp/a"},
        {{"photo.png", "-o/tmp/a"}, "photo.png", "/tmp/a"},
        {{"--out=/tmp/a", "photo.png"}, "photo.png", "/tmp/a"},
        {{"--out", "/tmp/a", "--", "-photo.png"}, "-photo.png", "/tmp/a"},
        {{"--", "-"}, "-", ""},
    };
    for (const auto& c : cases) {
        const capturetool::CaptureOptions options = capturetool::parseCaptureOptions(c.words);
        EXPECT_EQ(options.image, c.image) << c.words.front();
        EXPECT_EQ(options.outputFolder, c.out) << c.words.front();
    }
    const struct {
        std::vector<std::string> words;
        const char* message;
    } refused[] = {
        {{"a.png", "--out", "/a", "-o", "/b"}, "--out (-o) is given more than once"},
        {{"a.png", "--mask", "m.png", "--mask=n.png"}, "--mask is given more than once"},
        {{"a.png", "--native", "--native"}, "--native is given more than once"},
        {{"a.png", "--out="}, "--out needs a folder"},
        {{"a.png", "--", "b.png"}, "one image at a time: b.png"},
    };
    for (const auto& c : refused) {
        try {
            capturetool::parseCaptureOptions(c.words);
            ADD_FAILURE() << c.message << ": taken";
        } catch (const capturetool::OptionError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(HostCommandLine, TakesTheUsualFormsAndRepeatsOnlyStrips) {
    auto line = hostprogram::parseArguments({"--out-encoded=Z%3A/o", "--dirty=1", "--", "-doc"});
    EXPECT_EQ(line.documentPath, "-doc");
    EXPECT_EQ(line.encodedOutputDirectory, "Z%3A/o");
    EXPECT_TRUE(line.dirty);
    line = hostprogram::parseArguments({"doc", "--strip", "0,0,4,2", "a", "--strip", "0,2,4,3", "b"});
    ASSERT_EQ(line.strips.size(), 2u);
    EXPECT_EQ(line.strips[1].encodedOutputDirectory, "b");
    EXPECT_TRUE(hostprogram::parseArguments({"--help"}).help);

    const struct {
        std::vector<std::string> words;
        const char* message;
    } refused[] = {
        {{"doc", "--out-encoded", "a", "--out-encoded", "b"}, "--out-encoded is given more than once"},
        {{"doc", "--out-encoded", "a", "--dirty", "0", "--dirty", "1"}, "--dirty is given more than once"},
        {{"doc", "--out-encoded", "a", "--module", "m", "--module=n"}, "--module is given more than once"},
        {{"doc", "--out-encoded", "a", "--dirty=2"}, "--dirty takes 0 or 1, not \"2\""},
        {{"doc", "--out-encoded", "a", "-doc"}, "unknown option -doc"},
        {{"doc", "--out-encoded", "a", "--", "other"}, "more than one document: other"},
    };
    for (const auto& c : refused) {
        try {
            hostprogram::parseArguments(c.words);
            ADD_FAILURE() << c.message << ": taken";
        } catch (const hostprogram::CommandLineError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
