// A capture buffer that cannot be allocated ends the capture with the
// standard library's message, before any channel is read; when the second
// buffer fails, the first is given back.
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>

#include "simhost/SimulatedHost.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/DirectoryTree.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/HeapUsage.h"
#include "tests/support/TempDirectory.h"

namespace {

constexpr VRect kBounds{5, 3, 75, 70};
// 61 x 67 = 4,087 pixels: buffer sizes that nothing else in a run allocates.
constexpr VRect kRegion{6, 3, 73, 64};
constexpr std::size_t kPixelCount = 61 * 67;

// The next allocation of exactly `bytes` bytes, scalar or array, throws std::bad_alloc.
void failNextAllocationOf(std::size_t bytes) {
    failingallocator::arm({.failAt = 1, .size = bytes});
}

bool allocationFailureHappened() {
    return failingallocator::failed();
}

struct AllocationCase {
    const char* name;
    std::size_t bytes;
};

// Failure messages name the case.
void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.name;
}

class BufferAllocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(BufferAllocation, FailureIsReportedAndNothingIsReadOrWritten) {
    const AllocationCase& c = GetParam();
    CaptureFixture capture{simhost::HostDocument::rgb(kBounds, {.transparency = true, .selection = true}),
                           simhost::Request{}.region(kRegion)};
    simhost::SimulatedHost& host = capture.host();
    writeFileBytes(capture.file("native-result.json"), R"({"ok":true,"width":2,"height":9,"protocol":1})");
    failNextAllocationOf(c.bytes);
    capture.run(); // the host's log reaches its size
    ASSERT_TRUE(allocationFailureHappened()) << "the module allocated no buffer of " << c.bytes << " bytes";
    const TreeSnapshot before = snapshotDirectory(capture.directory().path());

    failNextAllocationOf(c.bytes);
    simhost::RunReport report;
    const std::int64_t heapGrowth = heapGrowthOver([&] { report = capture.run(); });

    EXPECT_TRUE(allocationFailureHappened());
    EXPECT_EQ(report.result, -30904);
    EXPECT_EQ(report.message, std::bad_alloc().what());
    EXPECT_FALSE(report.exceptionEscaped);
    EXPECT_EQ(host.log().count(simhost::Operation::ReadPixels), 0u);
    EXPECT_TRUE(host.contractsKept());
    EXPECT_LT(heapGrowth, static_cast<std::int64_t>(kPixelCount)) << "the other buffer was not given back";
    const TreeSnapshot after = snapshotDirectory(capture.directory().path());
    EXPECT_EQ(after, before) << describe(after);
}

INSTANTIATE_TEST_SUITE_P(Buffers, BufferAllocation,
                         ::testing::Values(AllocationCase{"SourcePixels", 4 * kPixelCount},
                                           AllocationCase{"SelectionMask", kPixelCount}),
                         [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
