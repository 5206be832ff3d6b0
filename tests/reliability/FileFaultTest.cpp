// The output files fail in turn, through the file system: a directory where
// an output file should go (the open fails), a link to /dev/full (the write
// comes back short, or, for writes that the C library buffers, the close
// fails), and a directory that does not exist. Each failure must reach the
// host with its message, the files before it complete, the files after it
// untouched, and the host's descriptor and suite given back.
//
// Under Wine a Windows program cannot make a symbolic link: the links come
// from the fixture reliability_dev_full_links. There, small writes to
// /dev/full and their close report success, so the failed close is a native
// case only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simhost/PercentEncoding.h"
#include "simhost/SimulatedHost.h"
#include "tests/reliability/CaptureScenario.h"
#include "tests/reliability/HostHoldings.h"
#include "tests/reliability/OutputFiles.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

enum class FileFault {
    DirectoryInTheWay, // a directory of the file's name: the open fails
    ShortWrite,        // a link to /dev/full and at least 4096 bytes: fwrite comes back short
    FailedClose,       // a link to /dev/full and fewer than 4096 bytes: buffered, so fclose fails
};

struct FileFaultCase {
    const char* name;
    int file; // 0 source.rgba, 1 selection.mask, 2 native-result.json
    FileFault fault;
    const char* message;
};

constexpr const char* outputNames[] = {"source.rgba", "selection.mask", "native-result.json"};
constexpr char keptText[] = "inside the directory in the way";

// 64 x 64 pixels: 16,384 bytes of pixels and 4,096 of mask, neither buffered.
constexpr VRect unbufferedRegion{12, 22, 76, 86};
// 5 x 3 pixels: every file under 4,096 bytes.
constexpr VRect bufferedRegion{12, 22, 15, 27};

class FileFaults : public testing::TestWithParam<FileFaultCase> {};

// The directory of one case, with the fault in place and the earlier
// record where the fault leaves room for it.
class FaultyDirectory {
public:
    explicit FaultyDirectory(const FileFaultCase& c) {
        const fs::path target = path() / outputNames[c.file];
        if (c.fault == FileFault::DirectoryInTheWay) {
            fs::create_directory(target);
            writeFileBytes(target / "kept", keptText);
        } else {
#if defined(_WIN32)
            // Made by the fixture; clear what an earlier run left beside the link.
            linkDirectory_ =
                fs::path(std::u8string(u8"" QBV_DEV_FULL_LINKS)) / (std::string("full-at-") + outputNames[c.file]);
            for (int other = 0; other < 3; ++other) {
                if (other != c.file) {
                    fs::remove(linkDirectory_ / outputNames[other]);
                }
            }
#else
            fs::create_symlink("/dev/full", target);
#endif
        }
        if (c.file != 2) {
            placeEarlierRecord(path());
        }
    }

    [[nodiscard]] fs::path path() const {
        return linkDirectory_.empty() ? temporary_.path() : linkDirectory_;
    }
    [[nodiscard]] std::string encodedPath() const {
        return linkDirectory_.empty() ? temporary_.encodedPath() : simhost::percentEncode(utf8Path(linkDirectory_));
    }

private:
    TempDirectory temporary_;
    fs::path linkDirectory_;
};

TEST_P(FileFaults, FailureIsReportedAndLaterFilesAreUntouched) {
    const FileFaultCase& c = GetParam();
    const CaptureScenario scenario = rgbScenario(c.fault == FileFault::ShortWrite ? unbufferedRegion : bufferedRegion);
    const CaptureOutput complete = expectedOutput(scenario);
    FaultyDirectory directory(c);
#if defined(_WIN32)
    if (c.fault != FileFault::DirectoryInTheWay) {
        // Wine does not show the link to a device; its directory tells that the fixture ran.
        ASSERT_TRUE(fs::is_directory(directory.path()))
            << "no links to /dev/full: run this test through ctest, whose fixture makes them";
    }
#endif

    simhost::SimulatedHost host{scenario.document, scenario.request(directory.encodedPath())};
    const DescribeOnFailure describeHost{host};
    const simhost::RunReport report = host.run(modulePluginMain());

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, c.message);
    EXPECT_FALSE(report.exceptionEscaped);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_TRUE(givenBackInReverseOrder(host.log()));
    EXPECT_TRUE(onlyGivenBackAfter(host.log(), lastReadIndex(host.log())));
    EXPECT_EQ(report.record.dirty, requestDirty);

    const OutputFiles files = OutputFiles::in(directory.path());
    const std::optional<Bytes> before[] = {complete.source, complete.mask, {}};
    const std::optional<Bytes>* seen[] = {&files.source, &files.mask, &files.record};
    for (int i = 0; i < c.file; ++i) {
        EXPECT_EQ(*seen[i], before[i]) << outputNames[i] << " is written in full before the failure";
    }
    const fs::path failing = directory.path() / outputNames[c.file];
    if (c.fault == FileFault::DirectoryInTheWay) {
        EXPECT_TRUE(fs::is_directory(failing));
        EXPECT_EQ(readFileBytes(failing / "kept"), Bytes(std::begin(keptText), std::end(keptText) - 1));
    } else {
#if !defined(_WIN32)
        EXPECT_TRUE(fs::is_symlink(failing));
#endif
    }
    if (c.file < 1) {
        EXPECT_FALSE(files.mask) << "selection.mask is written after the failure";
    }
    if (c.file < 2) {
        const Bytes earlier(std::begin(earlierRecord), std::end(earlierRecord) - 1);
        EXPECT_EQ(files.record, earlier) << "the earlier record is replaced after a failure";
    }
}

const FileFaultCase fileFaultCases[] = {
    {"SourceOpenFails", 0, FileFault::DirectoryInTheWay, "Cannot create output"},
    {"MaskOpenFails", 1, FileFault::DirectoryInTheWay, "Cannot create output"},
    {"RecordOpenFails", 2, FileFault::DirectoryInTheWay, "Cannot create output"},
    {"SourceWriteShort", 0, FileFault::ShortWrite, "Incomplete output"},
    {"MaskWriteShort", 1, FileFault::ShortWrite, "Incomplete output"},
#if !defined(_WIN32)
    {"SourceCloseFails", 0, FileFault::FailedClose, "Incomplete output"},
    {"MaskCloseFails", 1, FileFault::FailedClose, "Incomplete output"},
    {"RecordCloseFails", 2, FileFault::FailedClose, "Incomplete output"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Outputs, FileFaults, testing::ValuesIn(fileFaultCases),
                         [](const testing::TestParamInfo<FileFaultCase>& p) { return std::string(p.param.name); });

TEST(FileFaults, MissingDirectoryFailsAtTheFirstFileAndWritesNothing) {
    TempDirectory parent;
    const CaptureScenario scenario = rgbScenario();
    simhost::SimulatedHost host{scenario.document,
                                scenario.request(simhost::percentEncode(utf8Path(parent.path() / "missing")))};
    const DescribeOnFailure describeHost{host};
    const simhost::RunReport report = host.run(modulePluginMain());

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, "Cannot create output");
    EXPECT_TRUE(host.contractsKept());
    EXPECT_TRUE(givenBackInReverseOrder(host.log()));
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

} // namespace
} // namespace reliability
