// Output directories given with the extended-length prefix "\\?\", the way
// on Windows past the usual limit of 260 characters a path: a capture into
// a real directory named that way, near the top and deeper than 260
// characters, writes its three files into exactly that directory. Windows
// hands such a path to the file system as it stands, where "/" is no
// separator, so the file names must follow a "\".
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <ostream>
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

constexpr std::size_t usualPathLimit = 260;

struct LongPathCase {
    const char* name;
    std::vector<std::string> components; // below the test's own directory
};

const LongPathCase longPathCases[] = {
    {"NearTheTop", {"run"}},
    // Four levels of 80 letters: the directory alone is over 330 characters.
    {"DeeperThanTheUsualLimit",
     {std::string(80, 'a'), std::string(80, 'b'), std::string(80, 'c'), std::string(80, 'd')}},
};

// Failure messages name the case.
void PrintTo(const LongPathCase& c, std::ostream* os) {
    *os << c.name;
}

// UTF-8 text of a Windows path as it stands, its backslashes kept.
std::string utf8Text(const std::wstring& path) {
    const std::u8string text = fs::path(path).u8string();
    return std::string(text.begin(), text.end());
}

class ExtendedLengthDirectory : public testing::TestWithParam<LongPathCase> {
protected:
    // The directory may be too deep for TempDirectory's own removal.
    void TearDown() override { removeTree(temporary_.path()); }

    TempDirectory temporary_;
};

TEST_P(ExtendedLengthDirectory, ReceivesTheThreeFiles) {
    const LongPathCase& c = GetParam();
    ASSERT_EQ(makeDirectories(temporary_.path(), c.components), c.components.size());
    std::wstring directory = longPath(temporary_.path()); // TempDirectory's path is absolute
    std::string relative;
    for (const std::string& component : c.components) {
        directory += L"\\" + fs::path(component).wstring();
        relative += (relative.empty() ? "" : "/") + component;
    }
    if (c.components.size() > 1) {
        ASSERT_GT(directory.size(), usualPathLimit);
    }

    const CaptureScenario scenario = rgbScenario();
    simhost::SimulatedHost host{scenario.document, scenario.request(simhost::percentEncode(utf8Text(directory)))};
    const DescribeOnFailure describeHost{host};
    const simhost::RunReport report = host.run(modulePluginMain());

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_TRUE(host.contractsKept());
    EXPECT_TRUE(givenBackInReverseOrder(host.log()));
    EXPECT_TRUE(outputIs(fs::path(directory), expectedOutput(scenario)));
    std::vector<std::string> files;
    for (const auto& [path, size] : filesBelow(temporary_.path())) {
        files.push_back(path);
    }
    EXPECT_EQ(files, (std::vector<std::string>{relative + "/native-result.json", relative + "/selection.mask",
                                               relative + "/source.rgba"}));
    std::cout << "[figures] " << c.name << ": a directory of " << directory.size() << " characters\n";
}

INSTANTIATE_TEST_SUITE_P(Directories, ExtendedLengthDirectory, testing::ValuesIn(longPathCases),
                         [](const testing::TestParamInfo<LongPathCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace reliability
