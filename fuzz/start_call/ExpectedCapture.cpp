/*
 * Works out what a capture must leave behind (files, failure message, dirty flag) by replaying its
 * rules against the recorded host and colour engine calls. The steps run in a fixed order; each
 * takes the next record of a log as its answer, checks the arguments, and goes on or throws a
 * ruled failure that becomes the expected message. What the capture held is then given back in
 * reverse order, again checked against the logs. A missing, surplus or wrong call is no expected
 * failure: it throws CallSequenceMismatch to the caller. A separate check tells whether a text is
 * a message the rules can give.
 */
#include "fuzz/start_call/ExpectedCapture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "fuzz/oracle/OutputPathRules.h"
#include "fuzz/start_call/ProfileConversionReference.h"
#include "simhost/ChannelReader.h"
#include "simhost/ColorSuite.h"

namespace fuzzcheck {

namespace {

using simhost::sameRect;

using simhost::Call;
using simhost::ChannelRef;
using simhost::Operation;
using EngineCall = icm::substitute::CallRecord;
using EngineOperation = icm::substitute::Operation;

// The host's names and numbers, as the capture must use them.
constexpr char kDescriptorSuite[] = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr std::int32_t kDescriptorSuiteVersion = 2;
constexpr char kColorSuite[] = "Photoshop ColorSpace Suite for Plug-ins";
constexpr std::int32_t kColorSuiteVersion = 1;
constexpr std::uint32_t kSavedState = 0x70447479;      // 'pDty'
constexpr std::uint32_t kOutputDirectory = 0x70446972; // 'pDir'
// These keys, kRegionLabels and the edges in readRegion share one index order: left, top, right,
// bottom. It is also the order in which the four reads must appear in the host log.
constexpr std::array<std::uint32_t, 4> kRegionKeys{0x704C6674, 0x70546F70, 0x70526774,
                                                   0x70426F74}; // 'pLft' 'pTop' 'pRgt' 'pBot'
constexpr std::array<const char*, 4> kRegionLabels{"Left", "Top", "Right", "Bottom"};
constexpr std::uint32_t kIncludeSelection = 0x7053656C; // 'pSel'
constexpr std::uint32_t kMaxPathLength = 16'000;
// The limit is inclusive: a region of 4096 by 4096 is exactly this many pixels and passes, while
// 4097 by 4096 is refused.
constexpr std::uint64_t kMaxPixels = 16'777'216;
constexpr std::uint64_t kHostChunk = 32'767;
constexpr std::uint64_t kEngineChunk = 8'192;
constexpr std::int32_t kRgbMode = 3;
constexpr std::int32_t kCmykMode = 4;

// Convert8's colour spaces.
constexpr std::int16_t kHostSpaceRgb = 0;
constexpr std::int16_t kHostSpaceCmyk = 2;

// The colour engine's arguments, as the profile way must give them.
constexpr icm::Dword kProfileFileName = 1;       // PROFILE_FILENAME
constexpr icm::Dword kProfileMemoryBuffer = 2;   // PROFILE_MEMBUFFER
constexpr icm::Dword kProfileRead = 1;           // PROFILE_READ
constexpr icm::Dword kFileShareRead = 1;         // FILE_SHARE_READ
constexpr icm::Dword kOpenExisting = 3;          // OPEN_EXISTING
constexpr icm::Dword kStandardSrgb = 0x73524742; // LCS_sRGB, 'sRGB'
constexpr icm::Dword kNameBufferBytes = 520;     // 260 UTF-16 units
constexpr icm::Dword kRelativeColorimetric = 1;  // INTENT_RELATIVE_COLORIMETRIC
constexpr icm::Dword kBestMode = 3;              // BEST_MODE
constexpr icm::Dword kAnyColorModule = 0;        // INDEX_DONT_CARE
constexpr icm::Dword kColorRgb = 2;              // COLOR_RGB
constexpr icm::Dword kColorCmyk = 7;             // COLOR_CMYK

// These texts are compared whole by isModuleMessage, so a fixed text given to fail() below must
// stand here letter for letter, or the message would not be recognised.
constexpr std::array<const char*, 17> kFixedMessages{"Photoshop read ports unavailable",
                                                     "Missing capture request",
                                                     "Invalid output path length",
                                                     "Capture region invalid or too large",
                                                     "Native capture requires RGB or CMYK 8-bit",
                                                     "Selection port unavailable",
                                                     "Missing channel port",
                                                     "Photoshop CMYK conversion unavailable",
                                                     "Cannot open document CMYK profile",
                                                     "Cannot locate sRGB profile",
                                                     "Cannot open sRGB profile",
                                                     "Cannot create CMYK to sRGB transform",
                                                     "CMYK to sRGB conversion failed",
                                                     "Invalid encoded path",
                                                     "Invalid output path encoding",
                                                     "Cannot create output",
                                                     "Incomplete output"};
// Each label is the part of a message before ": " and the result code. The labels passed to
// labelled(), including those in kRegionLabels, must be listed here for isModuleMessage to accept
// the result.
constexpr std::array<const char*, 14> kLabels{"Acquire descriptor suite",
                                              "Read request",
                                              "Saved state",
                                              "Output path length",
                                              "Output path",
                                              "Left",
                                              "Top",
                                              "Right",
                                              "Bottom",
                                              "Selection flag",
                                              "Selection state",
                                              "ReadPixels",
                                              "Acquire color suite",
                                              "CMYK to RGB"};

// A failure that the rules call for at the step at hand.
struct RuledFailure {
    std::string message;
};

// Leaves the step at hand at once. What the capture holds stays in held_, so run() can still check
// that it is given back after the failure.
[[noreturn]] void fail(std::string message) {
    throw RuledFailure{std::move(message)};
}

// A result of -5 with the label "Read request" gives "Read request: -5", the shape that
// isModuleMessage takes apart again.
std::string labelled(const char* label, std::int32_t code) {
    return std::string(label) + ": " + std::to_string(code);
}

std::string rectText(const VRect& r) {
    return "{top " + std::to_string(r.top) + ", left " + std::to_string(r.left) + ", bottom " +
           std::to_string(r.bottom) + ", right " + std::to_string(r.right) + "}";
}

// The record has no spaces or line break, and it becomes the content of the expected file as it
// stands: a region 2 wide and 3 high gives {"ok":true,"width":2,"height":3,"protocol":1}.
std::string resultRecord(std::int32_t width, std::int32_t height) {
    return "{\"ok\":true,\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"protocol\":1}";
}

// The capture done by the rules against what the host and the colour engine
// answered: each step takes the next call of its log as its answer.
class CaptureByTheRules {
public:
    // Keeps a reference, not a copy, so the evidence must outlive this object.
    explicit CaptureByTheRules(const CaptureEvidence& evidence) : evidence_(evidence) {}

    // The give-back stands after the catch, so it is checked on success and on a ruled failure
    // alike. The tree starts as it was before the capture, which means that a failure before the
    // outputs expects no change to it. A CallSequenceMismatch is not caught here and ends the
    // replay.
    ExpectedCapture run() {
        expected_.tree = evidence_.treeBefore;
        try {
            acquireDescriptorSuite();
            makeRequestReadable();
            readRequest();
            readPixels();
            writeOutputs();
        } catch (const RuledFailure& failure) {
            expected_.failure = failure.message;
        }
        giveBack();
        // The leftover checks must follow giveBack(), which itself takes release, free, close and
        // delete calls from the logs. Checked earlier, those calls would look like surplus ones.
        if (nextHostCall_ != evidence_.hostCalls.size()) {
            mismatch("calls after the capture's last step: " + evidence_.hostCalls[nextHostCall_].describe());
        }
        if (nextEngineCall_ != evidence_.engineCalls.size()) {
            mismatch(std::string("colour engine calls after the conversion's last step, the first ") +
                     icm::substitute::operationName(evidence_.engineCalls[nextEngineCall_].operation));
        }
        return expected_;
    }

private:
    [[noreturn]] void mismatch(const std::string& what) const {
        throw CallSequenceMismatch("at host call #" + std::to_string(nextHostCall_) + ": " + what);
    }

    // --- the calls as answers ---------------------------------------------------------

    const Call& takeHostCall(Operation operation, const std::string& step) {
        // Both checks come before the index moves on, so the number in the mismatch is that of the
        // call that did not fit. The returned reference points into the evidence's own log.
        if (nextHostCall_ >= evidence_.hostCalls.size()) {
            mismatch("no call where the capture must " + step + " (" + simhost::operationName(operation) + ")");
        }
        const Call& call = evidence_.hostCalls[nextHostCall_];
        if (call.operation != operation) {
            mismatch(call.describe() + " where the capture must " + step + " (" + simhost::operationName(operation) +
                     ")");
        }
        ++nextHostCall_;
        return call;
    }

    // A call that reads `key` of the readable descriptor.
    const Call& takeKeyCall(Operation operation, std::uint32_t key, const std::string& step) {
        const Call& call = takeHostCall(operation, step);
        if (call.key != key || call.descriptor != 1) {
            // The call has already been taken, so the index steps back to make the message name
            // this call and not the one after it.
            --nextHostCall_;
            mismatch(call.describe() + " where the capture must " + step);
        }
        return call;
    }

    // The engine log has its own index. Order is therefore checked within each log, but not
    // between host calls and engine calls; the number that mismatch() adds remains the host index.
    const EngineCall& takeEngineCall(EngineOperation operation, const std::string& step) {
        if (nextEngineCall_ >= evidence_.engineCalls.size() ||
            evidence_.engineCalls[nextEngineCall_].operation != operation) {
            mismatch(std::string("the colour engine was not asked to ") + step + " (" +
                     icm::substitute::operationName(operation) + ")");
        }
        return evidence_.engineCalls[nextEngineCall_++];
    }

    void expectSuite(const Call& call, const char* name, std::int32_t version) const {
        if (call.suiteName != name || call.suiteVersion != version) {
            mismatch(call.describe() + ": the suite must be \"" + name + "\" version " + std::to_string(version));
        }
    }

    // --- what the capture holds ---------------------------------------------------------

    // From here on the capture holds something; `giveBack` checks the call
    // that gives it back.
    void hold(std::function<void()> giveBack) { held_.push_back(std::move(giveBack)); }

    // Everything held since there were `keep` things, the newest first.
    void giveBack(std::size_t keep = 0) {
        while (held_.size() > keep) {
            // The check is moved out and popped before it runs, so held_ no longer contains it if
            // it throws. With two things held before a conversion and three added by it,
            // giveBack(2) runs the three newest checks and leaves the first two for run().
            const std::function<void()> check = std::move(held_.back());
            held_.pop_back();
            check();
        }
    }

    // The lambda stores the two pointers, not the texts, so both must stay valid until the release
    // is checked; the callers pass constants and literals. The result of the release is not looked
    // at, since it changes nothing in what is expected.
    void holdSuite(const char* name, std::int32_t version, const char* step) {
        hold([this, name, version, step] { expectSuite(takeHostCall(Operation::ReleaseSuite, step), name, version); });
    }

    // The handle is the one the matching open call returned. Because checks run newest first, the
    // sRGB profile must be closed before the document's profile, and the transform deleted before
    // both.
    void holdProfile(std::uintptr_t handle, const char* which) {
        hold([this, handle, which] {
            const EngineCall& close = takeEngineCall(EngineOperation::closeColorProfile, std::string("close ") + which);
            if (close.handle != handle) {
                mismatch(std::string("CloseColorProfile of another handle than ") + which);
            }
        });
    }

    void holdTransform(std::uintptr_t handle) {
        hold([this, handle] {
            const EngineCall& remove = takeEngineCall(EngineOperation::deleteColorTransform, "delete the transform");
            if (remove.handle != handle) {
                mismatch("DeleteColorTransform of another handle than the transform");
            }
        });
    }

    // --- the steps ----------------------------------------------------------------------

    void acquireDescriptorSuite() {
        const simhost::RecordShape& shape = evidence_.shape;
        // When a port is missing, the capture must fail before it asks the host for anything: no
        // call is taken here, so a call in either log is then reported as surplus by run().
        if (!shape.sSPBasic || !shape.documentInfo || shape.channelPortProcs != simhost::RecordShape::Ports::Present) {
            fail("Photoshop read ports unavailable");
        }
        const Call& acquire = takeHostCall(Operation::AcquireSuite, "acquire the action descriptor suite");
        expectSuite(acquire, kDescriptorSuite, kDescriptorSuiteVersion);
        // A refused acquire is not held, so no release may follow it. The same order, result first
        // and hold second, is kept for the other things the capture obtains.
        if (acquire.result != 0) {
            fail(labelled("Acquire descriptor suite", acquire.result));
        }
        holdSuite(kDescriptorSuite, kDescriptorSuiteVersion, "release the action descriptor suite");
    }

    // Turns the request into descriptor 1, the one that takeKeyCall requires and that must be
    // freed at the end. If the parameters are absent or the call fails, nothing needs freeing, but
    // the descriptor suite must still be released.
    void makeRequestReadable() {
        if (evidence_.shape.descriptorParameters != simhost::RecordShape::Parameters::Present) {
            fail("Missing capture request");
        }
        const Call& readable = takeHostCall(Operation::HandleToDescriptor, "make the request readable");
        if (readable.result != 0) {
            fail(labelled("Read request", readable.result));
        }
        hold([this] {
            const Call& free = takeHostCall(Operation::Free, "free the readable descriptor");
            if (free.descriptor != 1) {
                mismatch("Free of descriptor " + std::to_string(free.descriptor) + ", not of the one made");
            }
        });
    }

    void readRequest() {
        const Call& saved = takeKeyCall(Operation::GetBoolean, kSavedState, "read 'pDty'");
        if (saved.result != 0) {
            fail(labelled("Saved state", saved.result));
        }
        // If the host reports success but stores nothing, the flag counts as 1. It is set before
        // the other request fields are read, so a later failure still expects this value.
        expected_.dirty = saved.stored ? static_cast<::Boolean>(saved.storedValue) : ::Boolean{1};

        const Call& length = takeKeyCall(Operation::GetStringLength, kOutputDirectory, "read the length of 'pDir'");
        if (length.result != 0) {
            fail(labelled("Output path length", length.result));
        }
        // A success that stores nothing counts as length 0 and is refused. The cast to unsigned
        // lets one upper bound catch negative values too: -1 becomes 4294967295, far above 16000.
        const std::uint32_t bytes = length.stored ? static_cast<std::uint32_t>(length.storedValue) : 0;
        if (bytes < 1 || bytes > kMaxPathLength) {
            fail("Invalid output path length");
        }
        const Call& text = takeKeyCall(Operation::GetString, kOutputDirectory, "read 'pDir'");
        // The buffer length must leave room for the closing null: a reported length of 12 calls
        // for a maxLength of 13.
        if (text.maxLength != bytes + 1) {
            mismatch("GetString with maxLength " + std::to_string(text.maxLength) + " for a length of " +
                     std::to_string(bytes));
        }
        if (text.result != 0) {
            fail(labelled("Output path", text.result));
        }
        // The text ends at its first null: "ab", a null and "cd" give "ab". Without a null, find()
        // returns npos and the whole text is kept; with a null in front, or nothing stored, the
        // directory is empty.
        encodedDirectory_ = text.stored ? text.storedText.substr(0, text.storedText.find('\0')) : std::string{};
        if (encodedDirectory_.empty()) {
            fail("Invalid output path length"); // the delivered text is held to the length rule too
        }

        // The order decides which message wins. A region that is too large in a document of an
        // unsupported mode fails with the region message, and the mode check comes after the four
        // edge reads but before 'pSel' is asked for.
        readRegion();
        if ((evidence_.document.imageMode != kRgbMode && evidence_.document.imageMode != kCmykMode) ||
            evidence_.document.depth != 8) {
            fail("Native capture requires RGB or CMYK 8-bit");
        }
        readSelectionChoice();
    }

    void readRegion() {
        std::array<std::int32_t, 4> edges{}; // left, top, right, bottom
        for (std::size_t i = 0; i < 4; ++i) {
            const Call& edge =
                takeKeyCall(Operation::GetInteger, kRegionKeys[i], std::string("read ") + kRegionLabels[i]);
            if (edge.result != 0) {
                fail(labelled(kRegionLabels[i], edge.result));
            }
            // An edge that the host does not store counts as 0, so a request with no stored edges
            // has width 0 and is refused below.
            edges[i] = edge.stored ? static_cast<std::int32_t>(edge.storedValue) : 0;
        }
        region_ = VRect{edges[1], edges[0], edges[3], edges[2]};
        const VRect& bounds = evidence_.document.bounds;
        // The edges are widened before subtracting: from -2147483648 to 2147483647 the difference
        // is 4294967295, which 32 signed bits cannot hold. The tests for less than 1 come first in
        // the condition, so no negative size reaches the unsigned product.
        const std::int64_t width = std::int64_t{region_.right} - region_.left;
        const std::int64_t height = std::int64_t{region_.bottom} - region_.top;
        // Two 32-bit differences are below 2^32 each: their product fits in 64 unsigned bits.
        if (width < 1 || height < 1 ||
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels ||
            region_.left < bounds.left || region_.top < bounds.top || region_.right > bounds.right ||
            region_.bottom > bounds.bottom) {
            fail("Capture region invalid or too large");
        }
        // The casts lose nothing: both sides are at least 1 and their product is at most
        // kMaxPixels, so neither side can exceed 16777216.
        width_ = static_cast<std::int32_t>(width);
        height_ = static_cast<std::int32_t>(height);
    }

    void readSelectionChoice() {
        const Call& has = takeKeyCall(Operation::HasKey, kIncludeSelection, "ask for 'pSel'");
        if (has.result != 0) {
            fail(labelled("Selection flag", has.result));
        }
        // The selection is included unless the host says otherwise: a missing key, or a flag that
        // is read but not stored, leaves this true. A document without a selection therefore fails
        // even if the request does not mention 'pSel'.
        includeSelection_ = true;
        if (has.stored && static_cast<::Boolean>(has.storedValue) != 0) {
            const Call& flag = takeKeyCall(Operation::GetBoolean, kIncludeSelection, "read 'pSel'");
            if (flag.result != 0) {
                fail(labelled("Selection state", flag.result));
            }
            if (flag.stored) {
                includeSelection_ = static_cast<::Boolean>(flag.storedValue) != 0;
            }
        }
        if (includeSelection_ && !evidence_.document.selection) {
            fail("Selection port unavailable");
        }
    }

    // Fills both buffers as the capture must: the colour lanes in order, the conversion for CMYK,
    // then transparency and the selection. The starting values matter, because bytes that no read
    // covers keep them: 0, 0, 0, 255 in the pixels and 255 in the mask, which stays all 255 if the
    // selection is left out.
    void readPixels() {
        const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        pixels_.assign(count * 4, 0);
        for (std::size_t i = 3; i < pixels_.size(); i += 4) {
            pixels_[i] = 255;
        }
        mask_.assign(count, 255);

        const simhost::HostDocument& document = evidence_.document;
        const bool cmyk = document.imageMode == kCmykMode;
        const int firstType = cmyk ? 4 : 1; // cyan, or red
        const int lanes = cmyk ? 4 : 3;
        for (int lane = 0; lane < lanes; ++lane) {
            // The search does not stop at the first match, so with two nodes of one type the later
            // one counts. If that one has no port the capture fails, even if the earlier one has a
            // port. Lanes already read stay in the log as taken calls.
            std::optional<std::size_t> found; // the last node of the lane's type
            if (document.composite) {
                for (std::size_t i = 0; i < document.composite->size(); ++i) {
                    if ((*document.composite)[i].type == firstType + lane) {
                        found = i;
                    }
                }
            }
            if (!found || !(*document.composite)[*found].hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::composite(*found), (*document.composite)[*found], lane, 4);
        }
        if (cmyk) {
            const simhost::IccProfile& icc = document.icc;
            // A size field, when given, overrides the number of bytes the profile really has. A
            // null pointer or a size below 1 means that there is no usable profile, and the host's
            // own conversion must be used instead.
            const std::int32_t size = icc.sizeField.value_or(static_cast<std::int32_t>(icc.bytes.size()));
            if (!icc.nullPointer && size >= 1) {
                byConvert8Rule_ = false;
                convertWithProfile(size);
            } else {
                convertWithHost();
            }
        }
        // Transparency must come after the conversion: for CMYK, lane 3 holds black until then,
        // and the conversion sets it to 255. Read earlier, the transparency would be taken for ink
        // and then overwritten.
        if (document.transparency) {
            if (!document.transparency->hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::transparency(), *document.transparency, 3, 4);
        }
        if (includeSelection_) {
            if (!document.selection->hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::selection(), *document.selection, 0, 1);
        }
    }

    // Checks one ReadPixels call and copies what it must have delivered. The lane is the byte
    // within a pixel; 4 bytes per pixel selects the pixel buffer and 1 the mask. The samples come
    // from the evidence's document, not from the memory the call names.
    void readPlane(const ChannelRef& channel, const simhost::Channel& source, int lane, int bytesPerPixel) {
        const Call& read = takeHostCall(Operation::ReadPixels, "read " + simhost::describe(channel));
        if (!read.knownPort || !(read.channel == channel)) {
            --nextHostCall_;
            mismatch(read.describe() + " where the capture must read " + simhost::describe(channel));
        }
        const VRect whole{0, 0, height_, width_};
        if (!sameRect(read.scaling.sourceRect, region_) || !sameRect(read.scaling.destinationRect, whole) ||
            !sameRect(read.writeRect, whole)) {
            mismatch("ReadPixels of " + simhost::describe(channel) + " with source " +
                     rectText(read.scaling.sourceRect) + ", destination " + rectText(read.scaling.destinationRect) +
                     ", write " + rectText(read.writeRect) + " for the region " + rectText(region_));
        }
        const PixelMemoryDesc& memory = read.memory;
        // The layout is counted in bits: for a region 100 wide, lane 2 of the pixel buffer needs
        // rowBits 3200, colBits 32 and bitOffset 16. The mask of the same region needs rowBits
        // 800, colBits 8 and bitOffset 0.
        if (memory.rowBits != width_ * bytesPerPixel * 8 || memory.colBits != bytesPerPixel * 8 ||
            memory.bitOffset != lane * 8 || memory.depth != 8) {
            mismatch("ReadPixels of " + simhost::describe(channel) + " with rowBits " + std::to_string(memory.rowBits) +
                     ", colBits " + std::to_string(memory.colBits) + ", bitOffset " + std::to_string(memory.bitOffset) +
                     ", depth " + std::to_string(memory.depth));
        }
        // The address serves as an identity and is not read through. The first colour read fixes
        // it, later lanes must use the same buffer, and the selection must use another. The host
        // conversion also measures its chunk addresses from it.
        const auto data = reinterpret_cast<std::uintptr_t>(memory.data);
        if (bytesPerPixel == 4) {
            if (!pixelData_) {
                pixelData_ = data;
            } else if (*pixelData_ != data) {
                mismatch("ReadPixels of " + simhost::describe(channel) + " into another buffer than the pixels");
            }
        } else if (pixelData_ && *pixelData_ == data) {
            mismatch("the selection read into the pixel buffer");
        }
        if (read.result != 0) {
            fail(labelled("ReadPixels", read.result));
        }
        // Once a read covers less than the whole rectangle this stays false, so the result is no
        // longer marked as the document's own pixels.
        wholeReads_ = wholeReads_ && sameRect(read.wroteRect, whole);
        std::vector<std::uint8_t>& buffer = bytesPerPixel == 4 ? pixels_ : mask_;
        const VRect wrote = read.wroteRect;
        // The host may report a rectangle smaller or larger than asked for; clamping keeps the
        // writes inside the buffers. Document coordinates are the region's corner plus the offset:
        // with left 10, x = 3 samples column 13.
        for (std::int32_t y = std::max(wrote.top, 0); y < std::min(wrote.bottom, height_); ++y) {
            for (std::int32_t x = std::max(wrote.left, 0); x < std::min(wrote.right, width_); ++x) {
                const std::size_t pixel =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
                buffer[pixel * static_cast<std::size_t>(bytesPerPixel) + static_cast<std::size_t>(lane)] =
                    evidence_.document.sample(source, region_.left + x, region_.top + y);
            }
        }
    }

    void convertWithHost() {
        const std::size_t before = held_.size();
        const Call& acquire = takeHostCall(Operation::AcquireSuite, "acquire the colour-space suite");
        expectSuite(acquire, kColorSuite, kColorSuiteVersion);
        if (acquire.result != 0) {
            fail(labelled("Acquire color suite", acquire.result));
        }
        holdSuite(kColorSuite, kColorSuiteVersion, "release the colour-space suite");
        // This check follows holdSuite on purpose: the host did hand out the suite, so it must be
        // released even though its conversion cannot be used.
        if (evidence_.colorOffer == simhost::ColorSuiteOffer::NullPointer ||
            evidence_.colorOffer == simhost::ColorSuiteOffer::NullConvert8) {
            fail("Photoshop CMYK conversion unavailable");
        }
        const std::uint64_t count = pixels_.size() / 4;
        // The last chunk takes what is left: 40000 pixels need one call for 32767 and one for
        // 7233, the second starting 131068 bytes into the buffer.
        for (std::uint64_t start = 0; start < count; start += kHostChunk) {
            const std::uint64_t n = std::min(kHostChunk, count - start);
            const Call& convert = takeHostCall(Operation::Convert8, "convert pixels " + std::to_string(start) + " on");
            if (convert.sourceSpace != kHostSpaceCmyk || convert.targetSpace != kHostSpaceRgb ||
                static_cast<std::uint64_t>(convert.count) != n ||
                reinterpret_cast<std::uintptr_t>(convert.colors) != *pixelData_ + 4 * start) {
                mismatch(convert.describe() + ": the chunk from pixel " + std::to_string(start) + " has " +
                         std::to_string(n) + " colours, CMYK (2) to RGB (0)");
            }
            if (convert.result != 0) {
                fail(labelled("CMYK to RGB", convert.result));
            }
            for (std::uint64_t i = start; i < start + n; ++i) {
                std::array<std::uint8_t, 4> colour{};
                std::memcpy(colour.data(), &pixels_[4 * i], 4);
                // The bytes move down one lane in both cases, because the converted colour is in
                // places 1 to 3. After an injected success the colour is still the ink: 10, 20,
                // 30, 40 ends as 20, 30, 40, 255.
                if (!convert.injected) { // an injected success converts nothing
                    colour = simhost::convert8Rule(colour);
                } else {
                    byConvert8Rule_ = false;
                }
                pixels_[4 * i + 0] = colour[1];
                pixels_[4 * i + 1] = colour[2];
                pixels_[4 * i + 2] = colour[3];
                pixels_[4 * i + 3] = 255;
            }
        }
        // Releasing here, not at the end of the run, requires the suite's release to precede the
        // transparency and selection reads in the host log.
        giveBack(before);
    }

    // The size depends on the type: for a profile in memory it is the number of profile bytes, for
    // a file the bytes of its name including the closing null.
    void expectOpening(const EngineCall& open, icm::Dword type, icm::Dword size, const char* which) const {
        if (open.profileType != type || open.profileSize != size || open.desiredAccess != kProfileRead ||
            open.shareMode != kFileShareRead || open.creationMode != kOpenExisting) {
            mismatch(std::string("OpenColorProfileW of ") + which + " with type " + std::to_string(open.profileType) +
                     ", size " + std::to_string(open.profileSize) + ", access " + std::to_string(open.desiredAccess) +
                     ", share " + std::to_string(open.shareMode) + ", creation " + std::to_string(open.creationMode));
        }
    }

    // Checks the whole chain of engine calls, then computes the pixels itself. The log supplies
    // handles and success flags; the colours come from convertThroughProfile, so the engine's own
    // output does not influence what is expected.
    void convertWithProfile(std::int32_t size) {
        const std::size_t before = held_.size();
        const EngineCall& document = takeEngineCall(EngineOperation::openColorProfile, "open the document's profile");
        expectOpening(document, kProfileMemoryBuffer, static_cast<icm::Dword>(size), "the document's profile");
        if (!document.succeeded) {
            fail("Cannot open document CMYK profile");
        }
        holdProfile(document.handle, "the document's profile");

        const EngineCall& locate = takeEngineCall(EngineOperation::getStandardColorSpaceProfile, "locate sRGB");
        if (locate.profileId != kStandardSrgb || locate.nameBufferBytes != kNameBufferBytes) {
            mismatch("GetStandardColorSpaceProfileW for " + std::to_string(locate.profileId) + " with " +
                     std::to_string(locate.nameBufferBytes) + " bytes of name buffer");
        }
        if (!locate.succeeded) {
            fail("Cannot locate sRGB profile");
        }
        const EngineCall& srgb = takeEngineCall(EngineOperation::openColorProfile, "open the sRGB profile");
        // The file names here are ASCII.
        const std::u16string name(evidence_.srgbFile.begin(), evidence_.srgbFile.end());
        // The name is counted in UTF-16 units of two bytes plus a closing null: a name of 8
        // characters gives 18.
        expectOpening(srgb, kProfileFileName, static_cast<icm::Dword>((name.size() + 1) * 2), "the sRGB profile");
        if (srgb.fileName != name) {
            mismatch("OpenColorProfileW of another file than the located sRGB profile");
        }
        if (!srgb.succeeded) {
            fail("Cannot open sRGB profile");
        }
        holdProfile(srgb.handle, "the sRGB profile");

        const EngineCall& create = takeEngineCall(EngineOperation::createMultiProfileTransform, "build the transform");
        // The order of the handles sets the direction, from the document's profile to sRGB. One
        // intent is expected for the pair, not one for each profile.
        if (create.profiles != std::vector<std::uintptr_t>{document.handle, srgb.handle} ||
            create.intents != std::vector<icm::Dword>{kRelativeColorimetric} || create.flags != kBestMode ||
            create.colorModule != kAnyColorModule) {
            mismatch("CreateMultiProfileTransform with other profiles, intents, flags or module than the rules give");
        }
        if (!create.succeeded) {
            fail("Cannot create CMYK to sRGB transform");
        }
        // The transform is held before the header is judged, so even when the header leads to a
        // failure, the log must show the transform deleted and both profiles closed.
        holdTransform(create.handle);
        // A document profile whose header (data colour space, bytes 16 to 19)
        // does not say CMYK makes no CMYK transform, whatever the engine built:
        // the engine would take the ink words for that space's channels.
        const std::vector<std::uint8_t>& bytes = evidence_.document.icc.bytes;
        if (size < 20 || std::memcmp(bytes.data() + 16, "CMYK", 4) != 0) {
            fail("Cannot create CMYK to sRGB transform");
        }

        const std::uint64_t count = pixels_.size() / 4;
        // Here 20000 pixels need chunks of 8192, 8192 and 3616. The first chunk that fails ends
        // the capture, and no further translate call may follow.
        for (std::uint64_t start = 0; start < count; start += kEngineChunk) {
            const std::uint64_t n = std::min(kEngineChunk, count - start);
            const EngineCall& translate = takeEngineCall(EngineOperation::translateColors, "translate a chunk");
            if (translate.handle != create.handle || translate.count != n || translate.inputType != kColorCmyk ||
                translate.outputType != kColorRgb) {
                mismatch("TranslateColors of " + std::to_string(translate.count) + " colours, types " +
                         std::to_string(translate.inputType) + " to " + std::to_string(translate.outputType) +
                         ", for the chunk from pixel " + std::to_string(start) + " of " + std::to_string(n));
            }
            if (!translate.succeeded) {
                fail("CMYK to sRGB conversion failed");
            }
        }
        // The reference converts all pixels in one go after the chunks have been checked. If it
        // cannot build a transform where the engine did, the two disagree, so this is a mismatch
        // and not an expected failure message.
        if (!convertThroughProfile(evidence_.document.icc.bytes, size, evidence_.srgbFile, pixels_)) {
            mismatch("the engine built a transform from a profile from which the reference builds none");
        }
        giveBack(before);
    }

    void writeOutputs() {
        // The test on the encoded text stands before the decoding, because the part after the run
        // path is later cut off by length to find the directory in the tree.
        if (encodedDirectory_.compare(0, evidence_.encodedRunPath.size(), evidence_.encodedRunPath) != 0) {
            mismatch("the host handed the module a directory outside the run directory: the harness is wrong");
        }
        const ExpectedOutputPath path = expectOutputPath(encodedDirectory_);
        if (path.verdict != ExpectedOutputPath::Verdict::Decoded) {
            fail(path.message());
        }
        const std::optional<std::string> directory =
            treeDirectory(evidence_.treeBefore, std::string_view(path.utf8).substr(evidence_.runPath.size()));
        // The order of the files matters: when one cannot be written, the files before it stay in
        // the expected tree and those after it are not expected.
        const std::array<std::pair<const char*, std::string>, 3> files{{
            {"source.rgba", std::string(pixels_.begin(), pixels_.end())},
            {"selection.mask", std::string(mask_.begin(), mask_.end())},
            {"native-result.json", resultRecord(width_, height_)},
        }};
        for (const auto& [name, content] : files) {
            // The 1 is for the slash. The limit is tested for each name, so a directory of 20
            // bytes gives lengths of 32, 35 and 39, and a directory near the limit can take the
            // first file but not the last.
            const std::size_t pathLength = path.utf8.size() + 1 + std::strlen(name);
            if (!directory || pathLength > kLongestOpenablePath) {
                fail("Cannot create output");
            }
            const std::string key = *directory + "/" + name;
            const auto found = evidence_.treeBefore.find(key);
            if (found != evidence_.treeBefore.end() && found->second.kind == TreeEntry::Kind::Directory) {
                fail("Cannot create output");
            }
            if (found != evidence_.treeBefore.end() && found->second.kind == TreeEntry::Kind::Link) {
                fail("Incomplete output"); // the tree's links all lead to /dev/full
            }
            // An existing plain file is replaced, and a missing one is added.
            expected_.tree[key] = TreeEntry{TreeEntry::Kind::File, content};
        }
        // These fields are filled in after all three files, so a failed capture leaves them as
        // they were at the start.
        expected_.outputDirectory = *directory;
        expected_.region = region_;
        expected_.includeSelection = includeSelection_;
        expected_.documentPixels = wholeReads_ && byConvert8Rule_;
    }

    const CaptureEvidence& evidence_;
    ExpectedCapture expected_;
    std::size_t nextHostCall_ = 0;            // the index in evidence_.hostCalls of the next step's answer
    std::size_t nextEngineCall_ = 0;          // the same in evidence_.engineCalls
    std::vector<std::function<void()>> held_; // what the capture holds, each as the check of its give-back
    // Set by readRequest and still encoded; writeOutputs decodes it.
    std::string encodedDirectory_;
    VRect region_{};
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool includeSelection_ = true;
    // Four bytes per pixel, row by row from the region's top left; CMYK documents keep ink here
    // until the conversion.
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> mask_;
    // The address of the module's pixel buffer, empty until the first colour read. The host
    // conversion relies on it being set, which holds because four lanes are read before it.
    std::optional<std::uintptr_t> pixelData_;
    bool wholeReads_ = true;     // every read wrote all of its rectangle
    bool byConvert8Rule_ = true; // no profile, and every host conversion by convert8Rule
};

// Accepts the form std::to_string gives a 32-bit number: an optional minus and one to ten digits
// without a leading zero. "0", "-12" and "2147483647" pass; "", "-", "+5" and "007" do not.
bool isDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && text.size() <= 10 && (text.front() != '0' || text.size() == 1) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ExpectedCapture expectCapture(const CaptureEvidence& evidence) {
    return CaptureByTheRules(evidence).run();
}

// Accepts a fixed message, one of two standard exception texts, or a label with a code. The ": "
// belongs to the prefix, so "Output path length: 5" is matched by its own label and not by "Output
// path", and "ReadPixels: -1" passes while "ReadPixels: x" does not.
bool isModuleMessage(const std::string& message) {
    if (std::find(kFixedMessages.begin(), kFixedMessages.end(), message) != kFixedMessages.end() ||
        message == "std::bad_alloc" || message == "std::bad_array_new_length") {
        return true;
    }
    return std::any_of(kLabels.begin(), kLabels.end(), [&](const char* label) {
        const std::string prefix = std::string(label) + ": ";
        return message.compare(0, prefix.size(), prefix) == 0 &&
               isDecimal(std::string_view(message).substr(prefix.size()));
    });
}

} // namespace fuzzcheck
