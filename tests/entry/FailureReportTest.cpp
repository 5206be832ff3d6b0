// reportFailureToHost on its own: the cut at 250 bytes and the failures
// that carry no standard message cannot be reached through PluginMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/CaptureFailure.h"
#include "entry/FailureReport.h"

namespace {

// Fills the buffer before each call, so a byte that differs was written. Neither the letters of
// the generated messages nor the lengths reported for them equal this value.
constexpr unsigned char kUntouched = 0xE7;
// Not 0, so a result that was never written cannot pass for success.
constexpr std::int16_t kResultBefore = 0x7E57;

// The record points into this same object, so a copy would still refer to the buffer of the
// original. The tests build one in place for each call.
struct HostSide {
    Str255 errorString{};
    ExportRecord record{};
    std::int16_t result = kResultBefore;

    HostSide() {
        std::fill(std::begin(errorString), std::end(errorString), kUntouched);
        record.errorString = &errorString;
    }
    [[nodiscard]] bool bufferUntouched() const {
        return std::all_of(std::begin(errorString), std::end(errorString),
                           [](unsigned char b) { return b == kUntouched; });
    }
};

// Cycles through A to Z, so neighbouring bytes differ and text copied from the wrong offset shows
// up. Length 28 ends in "AB".
std::string messageOfLength(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    return text;
}

// The length byte, then at most 250 bytes of the message; every byte after
// them keeps what the host had there.
TEST(FailureReport, MessageIsCutAt250BytesAndNothingAfterItIsWritten) {
    // Covers both sides of the limit: 249 and 250 fit whole, 251 and 300 are cut to 250, and 0
    // still writes a length byte.
    for (const std::size_t length : {0u, 1u, 249u, 250u, 251u, 300u}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        HostSide host;
        const std::string message = messageOfLength(length);

        reportFailureToHost(&host.record, &host.result, std::make_exception_ptr(CaptureFailure(message)));

        const std::size_t reported = std::min<std::size_t>(length, 250);
        EXPECT_EQ(host.result, errReportString);
        EXPECT_EQ(host.errorString[0], reported);
        // The text starts after the length byte and has no terminator to rely on, so the string is
        // built from an explicit count.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&host.errorString[1]), reported),
                  message.substr(0, reported));
        // At the full 250 bytes this checks indexes 251 to 255; for the empty message it checks
        // everything from index 1.
        EXPECT_TRUE(std::all_of(&host.errorString[1 + reported], std::end(host.errorString),
                                [](unsigned char b) { return b == kUntouched; }));
    }
}

// The standard library's own failures carry a message like any other.
TEST(FailureReport, AStandardLibraryFailureReportsItsOwnMessage) {
    HostSide host;
    // The wording of what() is up to the library, so the expected text is read from this object
    // instead of being spelled out.
    const std::bad_alloc failure;

    reportFailureToHost(&host.record, &host.result, std::make_exception_ptr(failure));

    EXPECT_EQ(host.result, errReportString);
    const std::size_t length = std::min<std::size_t>(std::strlen(failure.what()), 250);
    // An empty text would make the comparisons below prove nothing.
    ASSERT_GT(length, 0u);
    EXPECT_EQ(host.errorString[0], length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&host.errorString[1]), length),
              std::string(failure.what(), length));
}

// Both a place for the text and a text are needed; each case lacks at least one. The thrown int 42
// has no what() to read.
TEST(FailureReport, NoErrorStringOrNoStandardMessageGivesBadParametersAndWritesNothing) {
    struct Case {
        const char* name;
        bool errorString;
        std::exception_ptr failure;
    };
    const Case cases[] = {
        {"message, no errorString", false, std::make_exception_ptr(CaptureFailure("Missing capture request"))},
        {"not a standard exception", true, std::make_exception_ptr(42)},
        {"not a standard exception, no errorString", false, std::make_exception_ptr(42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSide host;
        if (!c.errorString) {
            host.record.errorString = nullptr;
        }

        reportFailureToHost(&host.record, &host.result, c.failure);

        EXPECT_EQ(host.result, exportBadParameters);
        // Also holds where errorString is null, since the buffer still exists in HostSide but the
        // record no longer leads to it.
        EXPECT_TRUE(host.bufferUntouched());
        EXPECT_EQ(host.record.errorString, c.errorString ? &host.errorString : nullptr);
    }
}

} // namespace
