// Outputs that cannot be written: the message and result the host gets, that
// the capture's buffers are given back, and what is on disk afterwards. The
// files come in the order source.rgba, selection.mask, native-result.json; a
// failure leaves the files before it complete and those after it as an
// earlier capture left them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ExportRecord.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/PercentEncoding.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/DirectoryTree.h"
#include "tests/support/HeapUsage.h"
#include "tests/support/ModuleUnderTest.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using simhost::HostDocument;

constexpr VRect kBounds{5, 3, 75, 70};
// 64 x 64: source.rgba is 16,384 bytes and selection.mask 4,096, so that a
// write to the full device comes back short under Wine as well as natively.
constexpr VRect kRegion{8, 4, 72, 68};
constexpr std::int64_t kPixelCount = 64 * 64;

const char* const kOutputs[] = {"source.rgba", "selection.mask", "native-result.json"};

std::string earlierContent(const std::string& file) {
    return "earlier " + file;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

enum class Obstacle : std::uint8_t {
    Directory,  // a directory of the output file's name: the open fails
    FullDevice, // a symbolic link of the output file's name to /dev/full: the write fails
};

struct BlockedCase {
    const char* name;
    std::size_t blocked; // index into kOutputs
    Obstacle obstacle;
    const char* message;
};

// Failure messages name the case.
void PrintTo(const BlockedCase& c, std::ostream* os) {
    *os << c.name;
}

// A directory in which kOutputs[blocked] cannot be written. Natively made
// here. A Windows program cannot make a Unix symbolic link, so under Wine the
// links come from the ctest fixture of this folder, one directory each,
// named in QBV_FULL_DEVICE_LINKS.
class BlockedDirectory {
public:
    explicit BlockedDirectory(const BlockedCase& c) {
        const std::string file = kOutputs[c.blocked];
#if defined(_WIN32)
        if (c.obstacle == Obstacle::FullDevice) {
            const char* links = std::getenv("QBV_FULL_DEVICE_LINKS");
            if (links == nullptr) {
                throw std::runtime_error("QBV_FULL_DEVICE_LINKS is not set: run this program through ctest");
            }
            path_ = fs::path("Z:" + std::string(links)) / ("blocked-" + file);
            return;
        }
#endif
        temp_.emplace();
        path_ = temp_->path();
        if (c.obstacle == Obstacle::Directory) {
            fs::create_directory(path_ / file);
        } else {
            fs::create_symlink("/dev/full", path_ / file);
        }
    }

    [[nodiscard]] const fs::path& path() const {
        return path_;
    }

private:
    std::optional<TempDirectory> temp_;
    fs::path path_;
};

class BlockedOutput : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedOutput, FailsThereAndLeavesTheEarlierFilesAfterIt) {
    const BlockedCase& c = GetParam();
    const BlockedDirectory dir(c);
    simhost::SimulatedHost host{HostDocument::rgb(kBounds, {.transparency = true, .selection = true})};
    host.request() = simhost::Request{}.outputDirectory(simhost::percentEncode(utf8Path(dir.path()))).region(kRegion);
    const DescribeOnFailure describeHost{host};
    const auto seedEarlierCapture = [&] {
        for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
            if (i != c.blocked) {
                writeFileBytes(dir.path() / kOutputs[i], earlierContent(kOutputs[i]));
            }
        }
    };

    // A first run lets the host's call log reach its size, so the measured
    // run shows only what the module keeps.
    seedEarlierCapture();
    host.run(modulePluginMain());
    seedEarlierCapture();
    simhost::RunReport report;
    const std::int64_t heapGrowth = heapGrowthOver([&] { report = host.run(modulePluginMain()); });

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, c.message);
    EXPECT_FALSE(report.exceptionEscaped);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_LT(heapGrowth, kPixelCount) << "the capture's buffers were not all given back";
    EXPECT_EQ(host.log().count(simhost::Operation::ReadPixels), 5u) << "the failure came before the output";

    const std::vector<std::uint8_t> complete[] = {simhost::expectedSourcePixels(host.document(), kRegion),
                                                  simhost::expectedSelectionMask(host.document(), kRegion, true)};
    for (std::size_t i = 0; i < c.blocked; ++i) {
        EXPECT_TRUE(readFileBytes(dir.path() / kOutputs[i]) == complete[i]) << kOutputs[i] << " is not complete";
    }
    if (c.obstacle == Obstacle::Directory) {
        EXPECT_TRUE(fs::is_directory(dir.path() / kOutputs[c.blocked]));
    }
    for (std::size_t i = c.blocked + 1; i < std::size(kOutputs); ++i) {
        EXPECT_EQ(text(readFileBytes(dir.path() / kOutputs[i])), earlierContent(kOutputs[i]))
            << kOutputs[i] << " of the earlier capture was touched";
    }
}

const BlockedCase kBlockedCases[] = {
    {"SourceCannotBeCreated", 0, Obstacle::Directory, "Cannot create output"},
    {"SelectionCannotBeCreated", 1, Obstacle::Directory, "Cannot create output"},
    {"RecordCannotBeCreated", 2, Obstacle::Directory, "Cannot create output"},
    {"SourceOnAFullDevice", 0, Obstacle::FullDevice, "Incomplete output"},
    {"SelectionOnAFullDevice", 1, Obstacle::FullDevice, "Incomplete output"},
#if !defined(_WIN32)
    // The record is 45 to 61 bytes. Natively glibc buffers so small a write and
    // the close reports the failure. Under Wine the UCRT reports both the write
    // and the close of fewer than 4096 bytes to the full device as successful,
    // so there this case cannot be produced.
    {"RecordOnAFullDevice", 2, Obstacle::FullDevice, "Incomplete output"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Outputs, BlockedOutput, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Nothing is created: neither the directory nor anything in its parent. The
// parent holds a record of an earlier capture, which stays as it was.
TEST(OutputFailure, DirectoryThatDoesNotExistFailsAtTheFirstFileAndWritesNothing) {
    TempDirectory parent;
    writeFileBytes(parent.path() / "native-result.json", earlierContent("native-result.json"));
    const fs::path missing = parent.path() / "missing";
    simhost::SimulatedHost host{HostDocument::rgb(kBounds, {.transparency = true, .selection = true})};
    host.request() = simhost::Request{}.outputDirectory(simhost::percentEncode(utf8Path(missing))).region(kRegion);
    const DescribeOnFailure describeHost{host};
    host.run(modulePluginMain()); // the host's log reaches its size
    const TreeSnapshot before = snapshotDirectory(parent.path());

    simhost::RunReport report;
    const std::int64_t heapGrowth = heapGrowthOver([&] { report = host.run(modulePluginMain()); });

    EXPECT_EQ(report.result, errReportString);
    EXPECT_EQ(report.message, "Cannot create output");
    EXPECT_TRUE(host.contractsKept());
    EXPECT_LT(heapGrowth, kPixelCount) << "the capture's buffers were not all given back";
    EXPECT_FALSE(fs::exists(missing));
    const TreeSnapshot after = snapshotDirectory(parent.path());
    EXPECT_EQ(after, before) << describe(after);
}

} // namespace
