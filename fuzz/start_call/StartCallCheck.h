// One fuzzed start call: the scenario run through the simulated host into
// the run directory, and what it did judged against what the rules say it
// must have done.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/start_call/RunDirectory.h"
#include "fuzz/start_call/Scenario.h"
#include "host/ExportRecord.h"
#include "platform/native/ColorEngineTestSeam.h"
#include "simhost/SimulatedHost.h"

namespace fuzzcheck {

// Everything a start call left behind.
struct Observation {
    // What the host offered.
    std::int16_t selector = 1;
    simhost::HostDocument document;
    simhost::RecordShape shape;
    simhost::ColorSuiteOffer colorOffer = simhost::ColorSuiteOffer::Available;
    std::string srgbFile;
    // What came back.
    simhost::RunReport report;
    simhost::CallLog hostCalls;
    std::vector<simhost::Violation> violations;
    bool balanced = true;
    std::vector<icm::substitute::CallRecord> engineCalls;
    int profilesLeftOpen = 0;   // the engine's live profiles after the call less those before
    int transformsLeftOpen = 0; // likewise its transforms
    TreeSnapshot treeBefore;
    TreeSnapshot treeAfter;
};

// How one input went.
struct StartCallVerdict {
    bool ran = false;                   // false: the input could name a place outside the run directory
    std::optional<std::string> failure; // the message the module reported; nothing after a success
    std::vector<std::string> problems;  // where the module broke the rules; empty when it kept them
    std::string account;                // the host's account of the call, for reports
};

class StartCallCheck {
public:
    StartCallCheck();

    // Decodes `bytes`, runs the scenario and judges it.
    StartCallVerdict check(std::string_view bytes, PluginMainProc entry);
    StartCallVerdict check(const Scenario& scenario, PluginMainProc entry);

    // The two halves of check, for tests of the judging itself.
    std::optional<Observation> observe(const Scenario& scenario, PluginMainProc entry);
    [[nodiscard]] std::vector<std::string> judge(const Observation& observation) const;

private:
    RunDirectory directory_;
};

// The verdict as a report: the problems and the host's account of the call.
std::string describe(const StartCallVerdict& verdict);

} // namespace fuzzcheck
