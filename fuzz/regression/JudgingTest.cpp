// The judging of a start call catches what it is there to catch: each case
// takes what a correct call left behind, spoils one thing of it the way a
// faulty module would, and the judge must name the fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fuzz/seeds/SeedScenarios.h"
#include "fuzz/start_call/StartCallCheck.h"
#include "tests/support/CallPositions.h"
#include "tests/support/ModuleUnderTest.h"

namespace {

using fuzzcheck::Observation;
using simhost::Operation;

fuzzcheck::StartCallCheck& startCallCheck() {
    static fuzzcheck::StartCallCheck check;
    return check;
}

// Finds a seed by name. The list is static, so the returned reference stays valid after the call;
// a misspelt name throws and fails the case.
const fuzzcheck::Scenario& seedScenario(const std::string& name) {
    static const std::vector<fuzzcheck::StartCallSeed> seeds = fuzzcheck::startCallSeeds();
    for (const fuzzcheck::StartCallSeed& seed : seeds) {
        if (seed.name == name) {
            return seed.scenario;
        }
    }
    throw std::invalid_argument("no seed " + name);
}

// The log without its call number `index`.
simhost::CallLog without(const simhost::CallLog& log, std::size_t index) {
    // Rebuilt through append, leaving the original log as it was. An index past the end drops
    // nothing.
    simhost::CallLog shorter;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (i != index) {
            shorter.append(log[i]);
        }
    }
    return shorter;
}

// Copies the log and lets `edit` change the copy of one call. The number and order of the calls
// stay the same, so what the judge reports comes from the changed fields.
simhost::CallLog editedAt(const simhost::CallLog& log, std::size_t index,
                          const std::function<void(simhost::Call&)>& edit) {
    simhost::CallLog edited;
    for (std::size_t i = 0; i < log.size(); ++i) {
        simhost::Call call = log[i];
        if (i == index) {
            edit(call);
        }
        edited.append(call);
    }
    return edited;
}

// Sets the result code, the message and the raw buffer together, so that the judge meets the
// intended fault and not a mismatch between them.
void setMessage(Observation& seen, std::int16_t result, const std::string& message) {
    seen.report.result = result;
    seen.report.message = message;
    seen.report.errorStringTouched = true;
    // The buffer holds a length byte and then the text: "ReadPixels: -8" stores 14 at index 0 and
    // its characters at 1 to 14. The text must fit behind that byte and be at most 255 long. Bytes
    // after it keep their values.
    seen.report.errorBuffer[0] = static_cast<std::uint8_t>(message.size());
    std::copy(message.begin(), message.end(), seen.report.errorBuffer.begin() + 1);
}

// Gives the content for changing in place. A missing file throws, where operator[] would quietly
// add an empty one and turn the case into a different fault.
std::string& fileIn(Observation& seen, const std::string& key) {
    auto found = seen.treeAfter.find(key);
    if (found == seen.treeAfter.end()) {
        throw std::invalid_argument("no file " + key + " after the call");
    }
    return found->second.content;
}

// One row of the table: a correct call to start from, one change to its observation, and text that
// the judge's answer must contain.
struct Spoiling {
    const char* name;
    const char* seed;
    std::function<void(Observation&)> spoil;
    const char* named; // a part of the problem the judge must report
};

// Parameters show by name in test output.
void PrintTo(const Spoiling& spoiling, std::ostream* out) {
    *out << spoiling.name;
}

class JudgeCatches : public testing::TestWithParam<Spoiling> {};

TEST_P(JudgeCatches, ASpoiledCall) {
    const Spoiling& spoiling = GetParam();
    std::optional<Observation> seen = startCallCheck().observe(seedScenario(spoiling.seed), modulePluginMain());
    ASSERT_TRUE(seen.has_value());
    // Judged once before the change: a problem already present here could not be told from one
    // caused by the spoiling.
    const std::vector<std::string> before = startCallCheck().judge(*seen);
    ASSERT_TRUE(before.empty()) << "the unspoiled call already has problems: " << before.front();

    spoiling.spoil(*seen);
    const std::vector<std::string> problems = startCallCheck().judge(*seen);
    ASSERT_FALSE(problems.empty()) << "the judge missed: " << spoiling.name;
    // One change can raise several problems, so the expected text may stand in any of them; the
    // joined list is also what a failure prints.
    std::string all;
    for (const std::string& problem : problems) {
        all += problem + "\n";
    }
    EXPECT_NE(all.find(spoiling.named), std::string::npos) << all;
}

// A row needs a seed whose call has the thing to be spoiled: fileIn throws without the file, and
// value() throws without a matching call in the log. The last field should be specific to the
// fault, since it is what tells the intended problem from another one.
const Spoiling kSpoilings[] = {
    {"a pixel byte wrong", "rgb-whole-document", [](Observation& s) { fileIn(s, "run/source.rgba")[5] ^= 0x01; },
     "run/source.rgba"},
    {"a selection byte wrong", "rgb-whole-document", [](Observation& s) { fileIn(s, "run/selection.mask")[0] ^= 0x80; },
     "run/selection.mask"},
    {"the earlier source not cut to length", "rgb-region-away-from-origin-into-earlier-capture",
     [](Observation& s) { fileIn(s, "run/sub/source.rgba").append(4, '\xEE'); }, "run/sub/source.rgba"},
    {"the record's height wrong", "rgb-one-pixel",
     [](Observation& s) { fileIn(s, "run/native-result.json") = R"({"ok":true,"width":1,"height":2,"protocol":1})"; },
     "native-result.json"},
    {"no record after a success", "rgb-whole-document",
     [](Observation& s) {
         s.treeAfter["run/native-result.json"].content = R"({"ok":true,"width":7,"height":3,"protocol":1})";
     },
     "native-result.json"},
    {"a record after a failure", "second-read-fails",
     [](Observation& s) { fileIn(s, "run/native-result.json") = R"({"ok":true,"width":5,"height":3,"protocol":1})"; },
     "native-result.json"},
    {"a file written after a failure before the output", "rgb-16-bit",
     [](Observation& s) {
         // operator[] adds the file when it is absent, where fileIn would throw.
         s.treeAfter["run/source.rgba"] = fuzzcheck::TreeEntry{fuzzcheck::TreeEntry::Kind::File, "x"};
     },
     "run/source.rgba"},
    {"the partial pixels of a short host write", "rgb-host-writes-only-part-of-the-region",
     [](Observation& s) { fileIn(s, "run/source.rgba")[4 * 5 + 1] = 0x77; }, "run/source.rgba"},
    {"a CMYK pixel converted otherwise", "cmyk-profile-way",
     [](Observation& s) { fileIn(s, "run/source.rgba")[2] ^= 0x01; }, "run/source.rgba"},
    {"a failure reported as success", "second-read-fails", [](Observation& s) { setMessage(s, 0, ""); },
     "must fail with \"ReadPixels: -9\""},
    {"a success reported as failure", "rgb-whole-document",
     [](Observation& s) { setMessage(s, -30904, "Missing channel port"); }, "must succeed"},
    {"another message", "second-read-fails", [](Observation& s) { setMessage(s, -30904, "ReadPixels: -8"); },
     "ReadPixels: -9"},
    {"a message no module reports", "second-read-fails", [](Observation& s) { setMessage(s, -30904, "oops"); },
     "no message the module reports"},
    {"the wrong result code", "second-read-fails", [](Observation& s) { s.report.result = -30200; }, "-30904"},
    {"the error string written past its message", "second-read-fails",
     [](Observation& s) { s.report.errorBuffer[200] = 0; }, "past its message"},
    {"a message without an error string", "failure-without-error-string",
     [](Observation& s) { s.report.result = -30904; }, "-30200"},
    {"dirty not the script's value", "rgb-region-away-from-origin-into-earlier-capture",
     [](Observation& s) { s.report.record.dirty = 1; }, "dirty"},
    {"the record's coordinates flag", "rgb-whole-document",
     [](Observation& s) { s.report.record.PluginUsing32BitCoordinates = 0; }, "coordinates"},
    {"the readable descriptor not freed", "rgb-whole-document",
     [](Observation& s) { s.hostCalls = without(s.hostCalls, firstCallOf(s.hostCalls, Operation::Free).value()); },
     "free the readable descriptor"},
    {"a channel read twice", "rgb-whole-document",
     [](Observation& s) {
         // The repeated call directly follows its original, so it stands where the next channel's
         // read is due. The report must therefore name composite[1], the channel expected there.
         const std::size_t read = firstCallOf(s.hostCalls, Operation::ReadPixels).value();
         simhost::CallLog doubled;
         for (std::size_t i = 0; i < s.hostCalls.size(); ++i) {
             doubled.append(s.hostCalls[i]);
             if (i == read) {
                 doubled.append(s.hostCalls[i]);
             }
         }
         s.hostCalls = doubled;
     },
     "composite[1]"},
    {"a read with the wrong stride", "rgb-whole-document",
     [](Observation& s) {
         // Adds 8 bits, one byte, to the stride of the first read. No call is added or moved, so
         // the judge must compare arguments and not just the order of calls.
         s.hostCalls = editedAt(s.hostCalls, firstCallOf(s.hostCalls, Operation::ReadPixels).value(),
                                [](simhost::Call& c) { c.memory.rowBits += 8; });
     },
     "rowBits"},
    {"the first of two green nodes read", "rgb-duplicate-green-and-foreign-nodes",
     [](Observation& s) {
         // Takes the call right after the first read to be the second channel's read and points it
         // at channel 1, while the report must name composite[3].
         s.hostCalls = editedAt(s.hostCalls, firstCallOf(s.hostCalls, Operation::ReadPixels).value() + 1,
                                [](simhost::Call& c) { c.channel = simhost::ChannelRef::composite(1); });
     },
     "composite[3]"},
    {"a host failure code ignored", "rgb-whole-document",
     [](Observation& s) {
         // The first HasKey now claims a failure, but the log goes on as after a success. The
         // judge has to follow the result codes to see that freeing the descriptor was due next.
         s.hostCalls = editedAt(s.hostCalls, firstCallOf(s.hostCalls, Operation::HasKey).value(),
                                [](simhost::Call& c) { c.result = -1; });
     },
     "where the capture must free the readable descriptor"},
    {"a colour chunk of the wrong size", "cmyk-host-way-two-chunks",
     [](Observation& s) {
         // One less than the 32767 colours that the report must name.
         s.hostCalls = editedAt(s.hostCalls, firstCallOf(s.hostCalls, Operation::Convert8).value(),
                                [](simhost::Call& c) { c.count = 32766; });
     },
     "32767 colours"},
    {"the colour suite kept", "cmyk-host-way",
     [](Observation& s) {
         // Drops the call right after the first conversion, which has to be the suite's release.
         // This holds while the seed converts in one go; with a second chunk the dropped call
         // would be a conversion.
         const std::size_t convert = firstCallOf(s.hostCalls, Operation::Convert8).value();
         s.hostCalls = without(s.hostCalls, convert + 1);
     },
     "release the colour-space suite"},
    {"a profile left open", "cmyk-profile-way", [](Observation& s) { s.profilesLeftOpen = 1; }, "left open"},
    {"the profiles closed in the wrong order", "cmyk-profile-way",
     [](Observation& s) {
         // Swaps the last two engine calls, so the seed's log must end with the closing of two
         // different profiles.
         std::swap(s.engineCalls[s.engineCalls.size() - 1], s.engineCalls[s.engineCalls.size() - 2]);
     },
     "CloseColorProfile of another handle"},
    {"a host contract broken", "rgb-whole-document",
     [](Observation& s) {
         // The logged calls stay correct; the judge must also look at the violations recorded
         // beside them.
         s.violations.push_back(simhost::Violation{3, "use of a descriptor after Free", ""});
     },
     "host contract broken"},
    {"a suite not given back", "rgb-whole-document", [](Observation& s) { s.balanced = false; }, "not given back"},
    {"prepare without maxData 0", "selector-4-does-nothing",
     [](Observation& s) { s.report.record.maxData = simhost::sentinel::maxData; }, "selector 4"},
    {"a capture on the about selector", "selector-0-does-nothing",
     [](Observation& s) {
         s.treeAfter["run/source.rgba"] = fuzzcheck::TreeEntry{fuzzcheck::TreeEntry::Kind::File, "x"};
     },
     "selector 0"},
    {"an exception out of the entry point", "rgb-whole-document",
     [](Observation& s) { s.report.exceptionEscaped = true; }, "exception"},
};

INSTANTIATE_TEST_SUITE_P(Spoilings, JudgeCatches, testing::ValuesIn(kSpoilings),
                         [](const testing::TestParamInfo<Spoiling>& test) {
                             // Spaces and punctuation become underscores, so "dirty not the
                             // script's value" turns into dirty_not_the_script_s_value. Two rows
                             // whose names differ in punctuation alone would clash.
                             std::string name;
                             for (const char c : std::string(test.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
