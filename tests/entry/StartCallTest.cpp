// The start call through PluginMain: the record fields it sets, the checks
// of the host interfaces, the action descriptor suite and the readable
// descriptor it holds, what it gives back (and in which order) wherever the
// capture fails, and the error report the host receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/CallPositions.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::Operation;
using Parameters = simhost::RecordShape::Parameters;
using Ports = simhost::RecordShape::Ports;
using SuiteAccess = simhost::RecordShape::SuiteAccess;

constexpr VRect kBounds{0, 0, 4, 6}; // 6 x 4

// A good 4 x 2 capture of a document with a selection, asking for dirty 0.
CaptureFixture goodCapture() {
    return CaptureFixture{simhost::HostDocument::rgb(kBounds, {.selection = true}),
                          simhost::Request{}.region(1, 1, 5, 3).dirty(0).selection(1)};
}

// What every start call leaves in the record, whatever follows.
void expectStartFields(const ExportRecord& r, Boolean dirty) {
    EXPECT_EQ(r.dirty, dirty);
    EXPECT_EQ(simhost::startFieldsProblem(r), std::nullopt);
}

void expectReleasesTheDescriptorSuite(const simhost::Call& call) {
    EXPECT_EQ(call.operation, Operation::ReleaseSuite);
    EXPECT_EQ(call.suiteName, kPSActionDescriptorSuiteName);
    EXPECT_EQ(call.suiteVersion, kPSActionDescriptorSuiteVersion);
}

TEST(StartCall, SuccessSetsTheFieldsAndFreesTheDescriptorBeforeReleasingTheSuite) {
    CaptureFixture capture = goodCapture();

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    EXPECT_FALSE(report.errorStringTouched);
    EXPECT_FALSE(report.dataTouched);
    expectStartFields(report.record, 0);
    EXPECT_TRUE(capture.host().contractsKept());

    const simhost::CallLog& log = capture.host().log();
    ASSERT_GE(log.size(), 3u);
    // The suite is the first call and its release the last; the descriptor
    // is freed just before that release.
    const simhost::Call& first = log.calls().front();
    EXPECT_EQ(first.operation, Operation::AcquireSuite);
    EXPECT_EQ(first.suiteName, kPSActionDescriptorSuiteName);
    EXPECT_EQ(first.suiteVersion, kPSActionDescriptorSuiteVersion);
    EXPECT_EQ(log.count(Operation::AcquireSuite), 1u);
    EXPECT_EQ(log.count(Operation::HandleToDescriptor), 1u);
    EXPECT_EQ(log.count(Operation::Free), 1u);
    EXPECT_EQ(log.count(Operation::ReleaseSuite), 1u);
    const simhost::Call& beforeLast = log[log.size() - 2];
    EXPECT_EQ(beforeLast.operation, Operation::Free);
    EXPECT_EQ(beforeLast.descriptor, 1);
    expectReleasesTheDescriptorSuite(log.calls().back());
    const std::vector<std::uint8_t> record = readFileBytes(capture.file("native-result.json"));
    EXPECT_EQ(std::string(record.begin(), record.end()), R"({"ok":true,"width":4,"height":2,"protocol":1})");
}

TEST(StartCall, MissingHostInterfacesFailBeforeAnySuiteIsCalled) {
    struct Case {
        const char* name;
        void (*shape)(simhost::RecordShape&);
    };
    const Case cases[] = {
        {"sSPBasic null", [](simhost::RecordShape& s) { s.sSPBasic = false; }},
        {"AcquireSuite null", [](simhost::RecordShape& s) { s.suiteAccess = SuiteAccess::NullAcquireSuite; }},
        {"ReleaseSuite null", [](simhost::RecordShape& s) { s.suiteAccess = SuiteAccess::NullReleaseSuite; }},
        {"documentInfo null", [](simhost::RecordShape& s) { s.documentInfo = false; }},
        {"channelPortProcs null", [](simhost::RecordShape& s) { s.channelPortProcs = Ports::Null; }},
        {"readPixelsProc null", [](simhost::RecordShape& s) { s.channelPortProcs = Ports::NullReadPixels; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        c.shape(capture.host().shape());

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, "Photoshop read ports unavailable");
        EXPECT_EQ(capture.host().log().size(), 0u);
        EXPECT_TRUE(capture.host().contractsKept());
        expectStartFields(report.record, 1);
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// A suite acquired with result 0 but without a table, or with a null slot
// the capture would call, is given back at once and nothing is called
// through it.
TEST(StartCall, UnusableDescriptorSuiteIsGivenBackAndReported) {
    struct Case {
        const char* name;
        simhost::DescriptorSuiteOffer offer;
        Operation nullSlot;
    };
    const Case cases[] = {
        {"null table", simhost::DescriptorSuiteOffer::NullPointer, Operation::Free},
        {"HandleToDescriptor null", simhost::DescriptorSuiteOffer::NullSlot, Operation::HandleToDescriptor},
        {"GetBoolean null", simhost::DescriptorSuiteOffer::NullSlot, Operation::GetBoolean},
        {"GetStringLength null", simhost::DescriptorSuiteOffer::NullSlot, Operation::GetStringLength},
        {"GetString null", simhost::DescriptorSuiteOffer::NullSlot, Operation::GetString},
        {"GetInteger null", simhost::DescriptorSuiteOffer::NullSlot, Operation::GetInteger},
        {"HasKey null", simhost::DescriptorSuiteOffer::NullSlot, Operation::HasKey},
        {"Free null", simhost::DescriptorSuiteOffer::NullSlot, Operation::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        capture.host().offerDescriptorSuite(c.offer, c.nullSlot);

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, "Descriptor suite unavailable");
        const simhost::CallLog& log = capture.host().log();
        ASSERT_EQ(log.operations(), (std::vector{Operation::AcquireSuite, Operation::ReleaseSuite}));
        expectReleasesTheDescriptorSuite(log.calls().back());
        EXPECT_TRUE(capture.host().contractsKept());
        expectStartFields(report.record, 1);
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// The code is reported as the host's 32-bit value; nothing is released.
TEST(StartCall, RefusedDescriptorSuiteReportsItsCodeAndReleasesNothing) {
    struct Case {
        std::int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {-1, "Acquire descriptor suite: -1"},
        {70000, "Acquire descriptor suite: 70000"}, // beyond 16 bits
        {INT32_MIN, "Acquire descriptor suite: -2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CaptureFixture capture = goodCapture();
        capture.host().addFault(
            {.operation = Operation::AcquireSuite, .suite = kPSActionDescriptorSuiteName, .result = c.code});

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(capture.host().log().operations(), std::vector{Operation::AcquireSuite});
        EXPECT_TRUE(capture.host().contractsKept());
        expectStartFields(report.record, 1);
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

TEST(StartCall, MissingCaptureRequestReleasesTheSuiteOnceAndFreesNothing) {
    for (const Parameters parameters : {Parameters::Null, Parameters::NullDescriptor}) {
        SCOPED_TRACE(parameters == Parameters::Null ? "descriptorParameters null" : "descriptor null");
        CaptureFixture capture = goodCapture();
        capture.host().shape().descriptorParameters = parameters;

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, "Missing capture request");
        const simhost::CallLog& log = capture.host().log();
        EXPECT_EQ(log.operations(), (std::vector{Operation::AcquireSuite, Operation::ReleaseSuite}));
        if (log.size() == 2) {
            expectReleasesTheDescriptorSuite(log.calls().back());
        }
        EXPECT_TRUE(capture.host().contractsKept());
        expectStartFields(report.record, 1);
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// Each host call of the request (and the first pixel read) fails in turn
// with a negative 16-bit code: the message carries the call's label and the
// code with its sign, the readable descriptor (once made) is freed, then the
// suite released, each once and nothing after, and dirty holds 1 until the
// script's pDty (0 here) has been read.
TEST(StartCall, FailureAtEachHostCallGivesBackWhatIsHeldInReverseOrder) {
    struct Case {
        Operation operation;
        int nth; // among the calls of `operation`
        const char* label;
        bool descriptorMade;
        Boolean dirty;
    };
    const Case cases[] = {
        {Operation::AcquireSuite, 1, "Acquire descriptor suite", false, 1},
        {Operation::HandleToDescriptor, 1, "Read request", false, 1},
        {Operation::GetBoolean, 1, "Saved state", true, 1},
        {Operation::GetStringLength, 1, "Output path length", true, 0},
        {Operation::GetString, 1, "Output path", true, 0},
        {Operation::GetInteger, 1, "Left", true, 0},
        {Operation::GetInteger, 2, "Top", true, 0},
        {Operation::GetInteger, 3, "Right", true, 0},
        {Operation::GetInteger, 4, "Bottom", true, 0},
        {Operation::HasKey, 1, "Selection flag", true, 0},
        {Operation::GetBoolean, 2, "Selection state", true, 0},
        {Operation::ReadPixels, 1, "ReadPixels", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CaptureFixture capture = goodCapture();
        capture.host().addFault({.operation = c.operation, .nth = c.nth, .result = -1715});

        const simhost::RunReport report = capture.run();

        const simhost::CallLog& log = capture.host().log();
        const std::optional<std::size_t> failedAt = firstInjected(log);
        ASSERT_TRUE(failedAt);
        EXPECT_EQ(log[*failedAt].operation, c.operation);
        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, std::string(c.label) + ": -1715");
        EXPECT_EQ(report.errorBuffer[1 + report.message.size()], simhost::sentinel::errorStringByte);

        const std::vector<Operation> after = operationsBetween(log, *failedAt + 1);
        if (c.operation == Operation::AcquireSuite) {
            EXPECT_TRUE(after.empty());
        } else if (!c.descriptorMade) {
            EXPECT_EQ(after, std::vector{Operation::ReleaseSuite});
        } else {
            EXPECT_EQ(after, (std::vector{Operation::Free, Operation::ReleaseSuite}));
        }
        if (!after.empty()) {
            expectReleasesTheDescriptorSuite(log.calls().back());
        }
        EXPECT_EQ(capture.host().descriptorsFreed(), c.descriptorMade ? 1 : 0);
        EXPECT_TRUE(capture.host().contractsKept());
        expectStartFields(report.record, c.dirty);
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// Without an error-string buffer the failure still reaches the host, as
// exportBadParameters, and not a byte of the buffer is written.
TEST(StartCall, NoErrorStringGivesBadParametersAndWritesNothing) {
    struct Case {
        const char* name;
        bool hostChecksFail; // else the request fails, after the suite was acquired
    };
    for (const Case& c : {Case{"read ports unavailable", true}, Case{"bad region", false}}) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        simhost::SimulatedHost& host = capture.host();
        host.shape().errorString = false;
        if (c.hostChecksFail) {
            host.shape().sSPBasic = false;
        } else {
            host.request().region(0, 0, 7, 4);
        }

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, exportBadParameters);
        EXPECT_FALSE(report.errorStringTouched);
        EXPECT_TRUE(host.contractsKept());
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// Files of an earlier capture stay exactly as they were when a capture into
// the same directory fails before its first output, early or late.
TEST(StartCall, EarlierOutputsSurviveAFailingCapture) {
    struct Case {
        const char* name;
        void (*fail)(simhost::SimulatedHost&);
    };
    const Case cases[] = {
        {"request refused", [](simhost::SimulatedHost& h) { h.request().region(0, 0, 7, 4); }},
        {"last pixel read fails",
         [](simhost::SimulatedHost& h) {
             h.addFault(
                 {.operation = Operation::ReadPixels, .channel = simhost::ChannelRef::selection(), .result = -9});
         }},
    };
    const std::string earlier[] = {"earlier pixels", "earlier mask",
                                   R"({"ok":true,"width":7,"height":7,"protocol":1})"};
    const char* const names[] = {"source.rgba", "selection.mask", "native-result.json"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        for (int i = 0; i < 3; ++i) {
            writeFileBytes(capture.file(names[i]), earlier[i]);
        }
        c.fail(capture.host());

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::uint8_t> bytes = readFileBytes(capture.file(names[i]));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlier[i]) << names[i];
        }
    }
}

} // namespace
