/*
 * Counts the running test's failed parts at construction and again at destruction, and prints the
 * text only when the number has grown.
 */
#include "tests/support/DescribeOnFailure.h"

#include <gtest/gtest.h>

#include <iostream>
#include <utility>

namespace {

// The failed checks of the running test so far; 0 outside a test.
int failedPartsOfCurrentTest() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        return 0;
    }
    const testing::TestResult& result = *test->result();
    int failed = 0;
    for (int i = 0; i < result.total_part_count(); ++i) {
        failed += result.GetTestPartResult(i).failed() ? 1 : 0;
    }
    return failed;
}

} // namespace

// The host is held by reference, so it must outlive this object.
DescribeOnFailure::DescribeOnFailure(const simhost::SimulatedHost& host)
    : DescribeOnFailure([&host] { return host.describe(); }) {}

DescribeOnFailure::DescribeOnFailure(std::function<std::string()> describe)
    : describe_(std::move(describe)), failedBefore_(failedPartsOfCurrentTest()) {}

DescribeOnFailure::~DescribeOnFailure() {
    // With 2 failures before and 2 now nothing is printed; a third one brings the text out.
    if (failedPartsOfCurrentTest() > failedBefore_) {
        std::cout << describe_() << std::endl;
    }
}
