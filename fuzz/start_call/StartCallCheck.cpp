/*
 * Runs one scenario through the simulated host and compares what the call left behind with what
 * the rules predict. observe gathers the facts into an Observation without judging them; judge
 * works from that Observation and the run directory's paths alone, so a test can hand it an
 * altered one. check joins the two and adds the host's account only when there are problems. The
 * run directory and the colour engine's controller outlive a call, so each run ends by restoring
 * the directory, and the engine's live objects are counted as a difference.
 */
#include "fuzz/start_call/StartCallCheck.h"

#include "fuzz/start_call/ExpectedCapture.h"
#include "fuzz/start_call/HostSetup.h"
#include "fuzz/start_call/ScenarioBytes.h"
#include "simhost/ChannelReader.h"
#include "simhost/ExpectedOutput.h"

namespace fuzzcheck {

namespace {

using simhost::sameRect;

// Goes with a message in the record's error string: a failed capture must give this result
// whenever the record has such a string.
constexpr std::int16_t kReportString = -30904;
// Expected of a failed capture when the record has no error string to carry the message.
constexpr std::int16_t kBadParameters = -30200;
// A longer failure is compared by its start: of 300 expected bytes, the message must hold the
// first 250 and no more.
constexpr std::size_t kLongestMessage = 250; // bytes of a message that reach the host

std::string engineAccount(const std::vector<icm::substitute::CallRecord>& calls) {
    std::string text;
    for (const auto& call : calls) {
        text += std::string("  engine: ") + icm::substitute::operationName(call.operation) +
                (call.succeeded ? " succeeded" : " failed") + "\n";
    }
    return text;
}

// Violations come first, then the host's calls, then the engine's, so the two call lists are not
// interleaved in time.
std::string account(const Observation& seen) {
    std::string text = "the host's account of the call:\n";
    for (const simhost::Violation& violation : seen.violations) {
        text += "  violation: " + violation.describe() + "\n";
    }
    return text + seen.hostCalls.describe() + engineAccount(seen.engineCalls);
}

} // namespace

StartCallCheck::StartCallCheck() = default;

// Returns nothing when configureHost refuses the scenario; the colour engine is then not
// configured and the entry point not called.
std::optional<Observation> StartCallCheck::observe(const Scenario& scenario, PluginMainProc entry) {
    simhost::SimulatedHost host;
    if (!configureHost(scenario, directory_.encodedRunPath(), host)) {
        return std::nullopt;
    }
    configureColorEngine(scenario);
    auto& engine = icm::substitute::controller();
    // Taken just before the run, so that objects an earlier input left open are not charged to
    // this one: 2 live before and 3 after count as 1 left open.
    const int profilesBefore = engine.liveProfiles;
    const int transformsBefore = engine.liveTransforms;

    Observation seen;
    // This is the stored pristine tree, not a new reading of the disk, so it describes the start
    // of this run only because the run before it ended with restore.
    seen.treeBefore = directory_.pristine();
    seen.report = host.run(entry, scenario.selector);
    // The snapshot has to come before restore, or the files the call wrote would be gone before
    // judge could compare them.
    seen.treeAfter = directory_.snapshot();
    directory_.restore(seen.treeAfter);

    seen.selector = scenario.selector;
    seen.document = host.document();
    seen.shape = scenario.shape;
    seen.colorOffer = offeredColorSuite(scenario.colorOffer);
    seen.srgbFile = engine.srgbProfilePath;
    seen.hostCalls = host.log();
    seen.violations = host.violations();
    seen.balanced = host.balanced();
    // Copied out, as the controller is shared and the next scenario configures it again.
    seen.engineCalls = engine.calls;
    seen.profilesLeftOpen = engine.liveProfiles - profilesBefore;
    seen.transformsLeftOpen = engine.liveTransforms - transformsBefore;
    return seen;
}

// Gathers every problem it finds instead of stopping at the first. It returns early in two cases
// only: for a selector other than 1, and when the recorded calls fit no expectation, which leaves
// nothing to compare the rest with.
std::vector<std::string> StartCallCheck::judge(const Observation& seen) const {
    std::vector<std::string> problems;
    const simhost::RunReport& report = seen.report;
    if (report.exceptionEscaped) {
        problems.push_back("an exception left PluginMain");
    }
    for (const simhost::Violation& violation : seen.violations) {
        problems.push_back("host contract broken: " + violation.describe());
    }
    if (!seen.balanced) {
        problems.push_back("a suite or descriptor was not given back");
    }
    if (seen.profilesLeftOpen != 0 || seen.transformsLeftOpen != 0) {
        problems.push_back("colour engine objects left open: " + std::to_string(seen.profilesLeftOpen) + " profiles, " +
                           std::to_string(seen.transformsLeftOpen) + " transforms");
    }
    if (report.dataTouched) {
        problems.push_back("*data was written");
    }
    const ExportRecord& record = report.record;
    // The record's fields are compared with the sentinels, and one that still holds its sentinel
    // counts as not written. With selector 4 maxData must be 0; with 2 it must still be the
    // sentinel.
    if (seen.selector != 1) {
        // Any other selector does nothing, but prepare (4) asks for no buffer memory.
        const bool untouched = record.PluginUsing32BitCoordinates == simhost::sentinel::pluginUsing32BitCoordinates &&
                               sameRect(record.theRect32, simhost::sentinel::theRect32) &&
                               record.theRect.top == simhost::sentinel::theRect.top &&
                               record.theRect.left == simhost::sentinel::theRect.left &&
                               record.theRect.bottom == simhost::sentinel::theRect.bottom &&
                               record.theRect.right == simhost::sentinel::theRect.right &&
                               record.dirty == simhost::sentinel::dirty &&
                               record.maxData == (seen.selector == 4 ? 0 : simhost::sentinel::maxData);
        if (!untouched || report.result != 0 || report.errorStringTouched || !seen.hostCalls.calls().empty() ||
            !seen.engineCalls.empty() || !(seen.treeAfter == seen.treeBefore)) {
            problems.push_back("selector " + std::to_string(seen.selector) +
                               " must change nothing but maxData (prepare) and give 0, and call nothing");
        }
        return problems;
    }
    // Stands before the expectation is worked out, so a wrong start field is reported even when
    // the call sequence does not match.
    if (const auto problem = simhost::startFieldsProblem(record)) {
        problems.push_back(*problem);
    }

    ExpectedCapture expected;
    try {
        // The evidence holds what the host offered and the calls on record, but neither the report
        // nor treeAfter, so the results being judged cannot shape the expectation.
        expected = expectCapture(CaptureEvidence{seen.document, seen.shape, seen.colorOffer, seen.srgbFile,
                                                 seen.hostCalls, seen.engineCalls, seen.treeBefore,
                                                 directory_.runPath(), directory_.encodedRunPath()});
    } catch (const CallSequenceMismatch& mismatch) {
        problems.push_back(std::string("call sequence: ") + mismatch.what());
        return problems;
    }

    if (record.dirty != expected.dirty) {
        problems.push_back("dirty is " + std::to_string(record.dirty) + ", the rules give " +
                           std::to_string(expected.dirty));
    }
    if (expected.failure) {
        // The record's shape decides how a failure must be told: without an error string by the
        // result alone, with one by the result and the message together.
        if (!seen.shape.errorString) {
            if (report.result != kBadParameters || report.errorStringTouched) {
                problems.push_back("without an error string the result must be -30200, it is " +
                                   std::to_string(report.result));
            }
        } else if (report.result != kReportString || report.message != expected.failure->substr(0, kLongestMessage)) {
            problems.push_back("the capture must fail with \"" + *expected.failure + "\" (-30904); it gave " +
                               std::to_string(report.result) + " \"" + report.message + "\"");
        } else {
            // A message takes one byte more than its text. With 5 bytes of text, bytes 0 to 5 are
            // its own and the check for leftover sentinels starts at 6.
            const std::size_t after = 1 + report.message.size();
            for (std::size_t i = after; i < report.errorBuffer.size(); ++i) {
                if (report.errorBuffer[i] != simhost::sentinel::errorStringByte) {
                    problems.push_back("the error string was written past its message");
                    break;
                }
            }
        }
        // Asked separately from the comparison above, so a report shows whether a wrong text is at
        // least one the module knows. An empty message is left out.
        if (!report.message.empty() && !isModuleMessage(report.message)) {
            problems.push_back("\"" + report.message + "\" is no message the module reports");
        }
    } else if (report.result != 0 || report.errorStringTouched) {
        problems.push_back("the capture must succeed; it gave " + std::to_string(report.result) + " \"" +
                           report.message + "\"");
    }
    if (!expected.failure && expected.documentPixels) {
        // The same pixels as the simulated host's own account of its document.
        const auto pixels = simhost::expectedSourcePixels(seen.document, expected.region);
        const auto mask = simhost::expectedSelectionMask(seen.document, expected.region, expected.includeSelection);
        // Both lookups rely on the expected tree holding these two files whenever documentPixels
        // is set.
        const std::string& source = expected.tree.at(expected.outputDirectory + "/source.rgba").content;
        const std::string& selection = expected.tree.at(expected.outputDirectory + "/selection.mask").content;
        // Both sides are predictions and the module's files play no part, hence the "judge:"
        // prefix: a difference here means that two accounts of the rules disagree.
        if (source != std::string(pixels.begin(), pixels.end()) || selection != std::string(mask.begin(), mask.end())) {
            problems.push_back("judge: the pixels by the rules differ from simhost::expectedSourcePixels");
        }
    }
    // Compared after a failed capture too, since that also has a tree it must leave, and a file
    // too many counts as much as one missing.
    if (!(seen.treeAfter == expected.tree)) {
        problems.push_back("the files are not what the capture must leave:\n" +
                           describeDifferences(expected.tree, seen.treeAfter));
    }
    return problems;
}

StartCallVerdict StartCallCheck::check(const Scenario& scenario, PluginMainProc entry) {
    StartCallVerdict verdict;
    const std::optional<Observation> seen = observe(scenario, entry);
    if (!seen) {
        return verdict;
    }
    verdict.ran = true;
    // Set for any result but 0, expected or not. The message can be empty, as when the record has
    // no error string.
    if (seen->report.result != 0) {
        verdict.failure = seen->report.message;
    }
    verdict.problems = judge(*seen);
    if (!verdict.problems.empty()) {
        verdict.account = account(*seen);
    }
    return verdict;
}

StartCallVerdict StartCallCheck::check(std::string_view bytes, PluginMainProc entry) {
    return check(decodeScenario(bytes), entry);
}

std::string describe(const StartCallVerdict& verdict) {
    std::string text;
    for (const std::string& problem : verdict.problems) {
        text += "problem: " + problem + "\n";
    }
    return text + verdict.account;
}

} // namespace fuzzcheck
