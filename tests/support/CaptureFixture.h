// One capture through the simulated host, for one test or one case of a
// loop: a fresh output directory, a host over a document with a request sent
// into that directory, and, when a check fails while the fixture lives, the
// host's describe() printed once (see DescribeOnFailure).
//
//   CaptureFixture capture{simhost::HostDocument::rgb(bounds, {.selection = true}), simhost::Request{}.region(region)};
//   capture.host().addFault({.operation = Operation::ReadPixels, .nth = 2, .result = -9});
//   const simhost::RunReport report = capture.run();
//   EXPECT_EQ(report.message, "ReadPixels: -9");
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "simhost/SimulatedHost.h"
#include "tests/support/DescribeOnFailure.h"
#include "tests/support/TempDirectory.h"

class CaptureFixture {
public:
    // `request` is sent with the fixture's directory as its 'pDir'.
    CaptureFixture(simhost::HostDocument document, simhost::Request request);
    CaptureFixture(const CaptureFixture&) = delete;
    CaptureFixture& operator=(const CaptureFixture&) = delete;

    [[nodiscard]] simhost::SimulatedHost& host() { return host_; }
    [[nodiscard]] const TempDirectory& directory() const { return directory_; }
    // A file of the output directory.
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return directory_.path() / name; }
    [[nodiscard]] bool directoryIsEmpty() const;

    // One call of the module's PluginMain through the host.
    simhost::RunReport run(std::int16_t selector = exportSelectorStart);

private:
    TempDirectory directory_;
    simhost::SimulatedHost host_;
    DescribeOnFailure describeHost_; // last, so that it speaks while the host is still there
};
