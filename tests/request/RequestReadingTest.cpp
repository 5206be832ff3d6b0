// Reading the capture request through PluginMain: the order of the reads,
// the label of each, the output directory's length and text, the saved
// state and the selection flag, and getters that succeed without storing.
// A request that fails writes nothing at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "request/RequestKeys.h"
#include "simhost/ExpectedOutput.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/CallPositions.h"
#include "tests/support/CaptureFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using simhost::DescriptorValue;
using simhost::Fault;
using simhost::Operation;

constexpr VRect kBounds{0, 0, 4, 6}; // 6 x 4 at the origin
constexpr VRect kRegion{1, 1, 3, 5}; // 4 x 2

simhost::HostDocument documentWithSelection(bool selection = true) {
    return simhost::HostDocument::rgb(kBounds, {.selection = selection});
}

// A good request: dirty 0, the selection asked for explicitly.
simhost::Request goodRequest() {
    return simhost::Request{}.region(kRegion).dirty(0).selection(1);
}

CaptureFixture goodCapture() {
    return CaptureFixture{documentWithSelection(), goodRequest()};
}

std::size_t readsOf(const simhost::CallLog& log, const simhost::ChannelRef& channel) {
    std::size_t count = 0;
    for (const simhost::Call& call : log.of(Operation::ReadPixels)) {
        count += call.channel == channel ? 1 : 0;
    }
    return count;
}

TEST(RequestReading, KeysAreReadInOrderFromTheReadableDescriptorBeforeAnyPixel) {
    CaptureFixture capture = goodCapture();
    const std::string encoded = capture.directory().encodedPath();

    const simhost::RunReport report = capture.run();

    ASSERT_EQ(report.result, 0) << report.message;
    struct Read {
        Operation operation;
        std::uint32_t key;
    };
    const Read expected[] = {
        {Operation::GetBoolean, keyMarkDirty},
        {Operation::GetStringLength, keyOutputDirectory},
        {Operation::GetString, keyOutputDirectory},
        {Operation::GetInteger, keyLeft},
        {Operation::GetInteger, keyTop},
        {Operation::GetInteger, keyRight},
        {Operation::GetInteger, keyBottom},
        {Operation::HasKey, keyIncludeSelection},
        {Operation::GetBoolean, keyIncludeSelection},
    };
    // Up to the first pixel read: the suite, the readable descriptor, then
    // the keys and nothing else.
    const simhost::CallLog& log = capture.host().log();
    const std::optional<std::size_t> firstRead = firstCallOf(log, Operation::ReadPixels);
    ASSERT_TRUE(firstRead);
    std::vector<Operation> beforeTheRead{Operation::AcquireSuite, Operation::HandleToDescriptor};
    for (const Read& read : expected) {
        beforeTheRead.push_back(read.operation);
    }
    ASSERT_EQ(operationsBetween(log, 0, *firstRead), beforeTheRead);
    const std::size_t firstKey = *firstRead - std::size(expected);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const simhost::Call& call = log[firstKey + i];
        EXPECT_EQ(call.key, expected[i].key) << "read " << i;
        EXPECT_EQ(call.descriptor, 1) << "read " << i;
    }
    const std::optional<std::size_t> pathRead = firstCallOf(log, Operation::GetString);
    ASSERT_TRUE(pathRead);
    EXPECT_EQ(log[*pathRead].maxLength, encoded.size() + 1);
}

// A key the script left out, or sent as another kind, fails at its read with
// the read's label and the host's code; later keys are not read.
TEST(RequestReading, AMissingOrMistypedKeyFailsWithItsLabel) {
    struct Case {
        const char* message;
        std::function<void(simhost::SimulatedHost&)> change;
        Boolean dirty; // the script sends 0
    };
    const auto without = [](std::uint32_t key) {
        return [key](simhost::SimulatedHost& h) { h.request().remove(key); };
    };
    const auto asInteger = [](std::uint32_t key) {
        return [key](simhost::SimulatedHost& h) { h.request().set(key, DescriptorValue::ofInteger(1)); };
    };
    // clang-format off
    const Case cases[] = {
        {"Saved state: -1715", without(keyMarkDirty), 1},
        {"Saved state: -1700", asInteger(keyMarkDirty), 1},
        {"Output path length: -1715", without(keyOutputDirectory), 0},
        {"Output path length: -1700", asInteger(keyOutputDirectory), 0},
        {"Output path: 5",
         [](simhost::SimulatedHost& h) { h.addFault(Fault{.operation = Operation::GetString, .result = 5}); },
         0},
        {"Left: -1715", without(keyLeft), 0},
        {"Top: -1715", without(keyTop), 0},
        {"Right: -1715", without(keyRight), 0},
        {"Bottom: -1715", without(keyBottom), 0},
        {"Selection state: -1700", asInteger(keyIncludeSelection), 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CaptureFixture capture = goodCapture();
        c.change(capture.host());

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, errReportString);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.record.dirty, c.dirty);
        const simhost::CallLog& log = capture.host().log();
        const std::optional<std::size_t> failedAt = firstFailed(log);
        ASSERT_TRUE(failedAt);
        EXPECT_EQ(operationsBetween(log, *failedAt + 1), (std::vector{Operation::Free, Operation::ReleaseSuite}))
            << "the failed read is the last before the release";
        EXPECT_EQ(log.count(Operation::ReadPixels), 0u);
        EXPECT_TRUE(capture.host().contractsKept());
        EXPECT_TRUE(capture.directoryIsEmpty());
    }
}

// pDir's announced length must be 1 to 16,000 before any GetString; the
// text used is what GetString delivered, up to its first NUL, and that text
// must not be empty either: an empty directory would put the files at the
// root of the file system.
TEST(RequestReading, OutputDirectoryLengthIsCheckedFirstAndTheTextEndsAtItsNul) {
    struct Case {
        const char* name;
        std::function<void(simhost::SimulatedHost&, const TempDirectory&)> change;
        const char* message;     // nullptr: the capture succeeds into the directory
        std::size_t getStrings;  // GetString calls, 0 or 1
        std::uint32_t maxLength; // of that GetString; 0: not checked
    };
    const Case cases[] = {
        {"empty", [](simhost::SimulatedHost& h, const TempDirectory&) { h.request().outputDirectory(""); },
         "Invalid output path length", 0, 0},
        {"16,001 bytes",
         [](simhost::SimulatedHost& h, const TempDirectory&) { h.request().outputDirectory(std::string(16'001, 'a')); },
         "Invalid output path length", 0, 0},
        {"length getter stores nothing",
         [](simhost::SimulatedHost& h, const TempDirectory&) {
             h.addFault(Fault{.operation = Operation::GetStringLength, .storeNothing = true});
         },
         "Invalid output path length", 0, 0},
        // 16,000 bytes are read whole; the bad escape at their end is found
        // only once the pixels are in, so the request itself was accepted.
        {"16,000 bytes",
         [](simhost::SimulatedHost& h, const TempDirectory&) {
             h.request().outputDirectory(std::string(16'000 - 3, 'a') + "%FF");
         },
         "Invalid output path encoding", 1, 16'001},
        {"16,000 announced, shorter text delivered",
         [](simhost::SimulatedHost& h, const TempDirectory& dir) {
             h.addFault(Fault{.operation = Operation::GetStringLength, .storeValue = 16'000});
             h.addFault(Fault{.operation = Operation::GetString, .deliverText = dir.encodedPath()});
         },
         nullptr, 1, 16'001},
        {"NUL first, the directory behind it",
         [](simhost::SimulatedHost& h, const TempDirectory& dir) {
             std::string text(1, '\0');
             text += dir.encodedPath();
             h.addFault(Fault{.operation = Operation::GetString, .deliverText = text});
         },
         "Invalid output path length", 1, 0},
        {"text getter stores nothing",
         [](simhost::SimulatedHost& h, const TempDirectory&) {
             h.addFault(Fault{.operation = Operation::GetString, .storeNothing = true});
         },
         "Invalid output path length", 1, 0},
        // A host that fills the whole buffer, its last byte too, with no NUL:
        // the text ends at the announced length.
        {"buffer filled to its end without a NUL",
         [](simhost::SimulatedHost& h, const TempDirectory& dir) {
             h.addFault(Fault{.operation = Operation::GetString,
                              .deliverText = dir.encodedPath() + "/elsewhere",
                              .fillWithoutTerminator = true});
         },
         nullptr, 1, 0},
        {"NUL inside the text",
         [](simhost::SimulatedHost& h, const TempDirectory& dir) {
             h.request().outputDirectory(dir.encodedPath() + std::string("\0/elsewhere", 11));
         },
         nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        simhost::SimulatedHost& host = capture.host();
        c.change(host, capture.directory());

        const simhost::RunReport report = capture.run();

        const std::vector<simhost::Call> getString = host.log().of(Operation::GetString);
        if (c.message != nullptr) {
            EXPECT_EQ(report.result, errReportString);
            EXPECT_EQ(report.message, c.message);
            EXPECT_TRUE(capture.directoryIsEmpty());
            if (std::string(c.message) == "Invalid output path length") {
                EXPECT_EQ(host.log().count(Operation::GetInteger), 0u) << "refused before the region";
            }
        } else {
            EXPECT_EQ(report.result, 0) << report.message;
            EXPECT_EQ(readFileBytes(capture.file("source.rgba")),
                      simhost::expectedSourcePixels(host.document(), kRegion));
        }
        ASSERT_EQ(getString.size(), c.getStrings);
        if (c.maxLength != 0) {
            EXPECT_EQ(getString[0].maxLength, c.maxLength);
        }
        EXPECT_TRUE(host.contractsKept());
    }
}

// The byte GetBoolean gives for pDty goes into dirty as it is; a getter that
// succeeds without storing leaves the 1 that stands there before the read.
TEST(RequestReading, SavedStateGoesToDirtyUnchanged) {
    struct Case {
        std::optional<Boolean> sent; // nullopt: GetBoolean succeeds but stores nothing
        Boolean dirty;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{0x80, 0x80}, Case{std::nullopt, 1}}) {
        SCOPED_TRACE(testing::Message() << "dirty " << int{c.dirty});
        CaptureFixture capture{documentWithSelection(), goodRequest().dirty(c.sent.value_or(0))};
        if (!c.sent) {
            capture.host().addFault(
                Fault{.operation = Operation::GetBoolean, .key = keyMarkDirty, .storeNothing = true});
        }

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(report.result, 0) << report.message;
        EXPECT_EQ(report.record.dirty, c.dirty);
    }
}

// pSel absent means the selection is wanted; any non-zero byte is true; the
// selection is read only when wanted, and wanted without a channel fails.
TEST(RequestReading, SelectionFlagDecidesWhetherTheSelectionIsRead) {
    struct Case {
        const char* name;
        std::optional<Boolean> pSel; // nullopt: no pSel key
        bool selectionChannel;
        std::optional<Fault> fault;
        bool selectionStateRead; // GetBoolean of pSel called
        bool fails;              // "Selection port unavailable"
        bool selectionRead;
    };
    const Fault hasKeyStoresNothing{.operation = Operation::HasKey, .storeNothing = true};
    const Fault stateStoresNothing{
        .operation = Operation::GetBoolean, .key = keyIncludeSelection, .storeNothing = true};
    const Case cases[] = {
        {"absent", std::nullopt, true, std::nullopt, false, false, true},
        {"absent, no channel", std::nullopt, false, std::nullopt, false, true, false},
        {"true", 1, true, std::nullopt, true, false, true},
        {"true, no channel", 1, false, std::nullopt, true, true, false},
        {"0x80", 0x80, true, std::nullopt, true, false, true},
        {"false", 0, true, std::nullopt, true, false, false},
        {"false, no channel", 0, false, std::nullopt, true, false, false},
        {"false, HasKey stores nothing", 0, true, hasKeyStoresNothing, false, false, true},
        {"false, GetBoolean stores nothing", 0, true, stateStoresNothing, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::Request request = goodRequest().remove(keyIncludeSelection);
        if (c.pSel) {
            request.selection(*c.pSel);
        }
        CaptureFixture capture{documentWithSelection(c.selectionChannel), request};
        simhost::SimulatedHost& host = capture.host();
        if (c.fault) {
            host.addFault(*c.fault);
        }

        const simhost::RunReport report = capture.run();

        EXPECT_EQ(host.log().count(Operation::HasKey), 1u);
        std::size_t stateReads = 0;
        for (const simhost::Call& call : host.log().of(Operation::GetBoolean)) {
            stateReads += call.key == keyIncludeSelection ? 1 : 0;
        }
        EXPECT_EQ(stateReads, c.selectionStateRead ? 1u : 0u);
        EXPECT_EQ(readsOf(host.log(), simhost::ChannelRef::selection()), c.selectionRead ? 1u : 0u);
        if (c.fails) {
            EXPECT_EQ(report.result, errReportString);
            EXPECT_EQ(report.message, "Selection port unavailable");
            EXPECT_EQ(host.log().count(Operation::ReadPixels), 0u);
            EXPECT_TRUE(capture.directoryIsEmpty());
        } else {
            EXPECT_EQ(report.result, 0) << report.message;
            EXPECT_EQ(readFileBytes(capture.file("selection.mask")),
                      simhost::expectedSelectionMask(host.document(), kRegion, c.selectionRead));
        }
        EXPECT_TRUE(host.contractsKept());
    }
}

// A coordinate getter that succeeds without storing leaves the 0 that stands
// there before the read, and the region is checked with it.
TEST(RequestReading, ACoordinateGetterThatStoresNothingLeavesZero) {
    struct Case {
        std::uint32_t key;
        const char* name;
        std::optional<VRect> read; // the region read; nullopt: refused
    };
    const Case cases[] = {
        {keyLeft, "pLft", VRect{1, 0, 3, 5}},
        {keyTop, "pTop", VRect{0, 1, 3, 5}},
        {keyRight, "pRgt", std::nullopt},
        {keyBottom, "pBot", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture capture = goodCapture();
        capture.host().addFault(Fault{.operation = Operation::GetInteger, .key = c.key, .storeNothing = true});

        const simhost::RunReport report = capture.run();

        if (!c.read) {
            EXPECT_EQ(report.result, errReportString);
            EXPECT_EQ(report.message, "Capture region invalid or too large");
            EXPECT_TRUE(capture.directoryIsEmpty());
            continue;
        }
        ASSERT_EQ(report.result, 0) << report.message;
        const std::vector<simhost::Call> reads = capture.host().log().of(Operation::ReadPixels);
        ASSERT_FALSE(reads.empty());
        const VRect& source = reads[0].scaling.sourceRect;
        EXPECT_EQ(source.top, c.read->top);
        EXPECT_EQ(source.left, c.read->left);
        EXPECT_EQ(source.bottom, c.read->bottom);
        EXPECT_EQ(source.right, c.read->right);
        EXPECT_EQ(readFileBytes(capture.file("source.rgba")),
                  simhost::expectedSourcePixels(capture.host().document(), *c.read));
    }
}

} // namespace
