// Context for the failure messages of one stretch of a test, printed once:
// when a check of the current test fails while this object lives, the text
// comes out as the object goes out of scope, after the failures it explains.
// Failures are counted per object, so one made for each case of a loop
// speaks only for its own case.
//
//   simhost::SimulatedHost host{document, request};
//   const DescribeOnFailure describeHost{host}; // violations, holdings and the call log
//   EXPECT_TRUE(host.contractsKept());
#pragma once

#include <functional>
#include <string>

#include "simhost/SimulatedHost.h"

class DescribeOnFailure {
public:
    // The host's describe() as it stands when the object goes.
    explicit DescribeOnFailure(const simhost::SimulatedHost& host);
    // Any text, made only when a check failed.
    explicit DescribeOnFailure(std::function<std::string()> describe);
    ~DescribeOnFailure();
    DescribeOnFailure(const DescribeOnFailure&) = delete;
    DescribeOnFailure& operator=(const DescribeOnFailure&) = delete;

private:
    std::function<std::string()> describe_;
    int failedBefore_; // failed parts of the current test when this was made
};
