#include "fuzz/start_call/ExpectedCapture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz/oracle/OutputPathRules.h"
#include "fuzz/start_call/CmykReference.h"
#include "simhost/ColorSuite.h"

namespace fuzzcheck {

namespace {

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
constexpr std::array<std::uint32_t, 4> kRegionKeys{0x704C6674, 0x70546F70, 0x70526774, 0x70426F74}; // 'pLft' 'pTop' 'pRgt' 'pBot'
constexpr std::array<const char*, 4> kRegionLabels{"Left", "Top", "Right", "Bottom"};
constexpr std::uint32_t kIncludeSelection = 0x7053656C; // 'pSel'
constexpr std::uint32_t kMaxPathLength = 16'000;
constexpr std::uint64_t kMaxPixels = 16'777'216;
constexpr std::uint64_t kHostChunk = 32'767;
constexpr std::uint64_t kEngineChunk = 8'192;

constexpr std::array<const char*, 17> kFixedMessages{
    "Photoshop read ports unavailable",     "Missing capture request",
    "Invalid output path length",           "Capture region invalid or too large",
    "Native capture requires RGB or CMYK 8-bit", "Selection port unavailable",
    "Missing channel port",                 "Photoshop CMYK conversion unavailable",
    "Cannot open document CMYK profile",    "Cannot locate sRGB profile",
    "Cannot open sRGB profile",             "Cannot create CMYK to sRGB transform",
    "CMYK to sRGB conversion failed",       "Invalid encoded path",
    "Invalid output path encoding",         "Cannot create output",
    "Incomplete output"};
constexpr std::array<const char*, 14> kLabels{"Acquire descriptor suite", "Read request", "Saved state",
                                              "Output path length",       "Output path",  "Left",
                                              "Top",                      "Right",        "Bottom",
                                              "Selection flag",           "Selection state", "ReadPixels",
                                              "Acquire color suite",      "CMYK to RGB"};

// A failure that the rules call for at the step at hand.
struct RuledFailure {
    std::string message;
};

[[noreturn]] void fail(std::string message) {
    throw RuledFailure{std::move(message)};
}

std::string labelled(const char* label, std::int32_t code) {
    return std::string(label) + ": " + std::to_string(code);
}

bool sameRect(const VRect& a, const VRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string rectText(const VRect& r) {
    return "{top " + std::to_string(r.top) + ", left " + std::to_string(r.left) + ", bottom " +
           std::to_string(r.bottom) + ", right " + std::to_string(r.right) + "}";
}

std::string resultRecord(std::int32_t width, std::int32_t height) {
    return "{\"ok\":true,\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"protocol\":1}";
}

class Walk {
public:
    explicit Walk(const CaptureEvidence& evidence) : e_(evidence) {}

    ExpectedCapture run() {
        expected_.tree = e_.treeBefore;
        try {
            const simhost::RecordShape& shape = e_.shape;
            if (!shape.sSPBasic || !shape.documentInfo ||
                shape.channelPortProcs != simhost::RecordShape::Ports::Present) {
                fail("Photoshop read ports unavailable");
            }
            const Call& acquire = next(Operation::AcquireSuite, "acquire the action descriptor suite");
            expectSuite(acquire, kDescriptorSuite, kDescriptorSuiteVersion);
            if (acquire.result != 0) {
                fail(labelled("Acquire descriptor suite", acquire.result));
            }
            suiteHeld_ = true;
            capture();
        } catch (const RuledFailure& failure) {
            expected_.failure = failure.message;
        }
        if (suiteHeld_) {
            if (descriptorMade_) {
                const Call& free = next(Operation::Free, "free the readable descriptor");
                if (free.descriptor != 1) {
                    mismatch("Free of descriptor " + std::to_string(free.descriptor) + ", not of the one made");
                }
            }
            expectSuite(next(Operation::ReleaseSuite, "release the action descriptor suite"), kDescriptorSuite,
                        kDescriptorSuiteVersion);
        }
        if (hostAt_ != e_.hostCalls.size()) {
            mismatch("calls after the capture's last step: " + e_.hostCalls[hostAt_].describe());
        }
        if (engineAt_ != e_.engineCalls.size()) {
            mismatch(std::string("colour engine calls after the conversion's last step, the first ") +
                     icm::substitute::operationName(e_.engineCalls[engineAt_].operation));
        }
        return expected_;
    }

private:
    [[noreturn]] void mismatch(const std::string& what) const {
        throw CallSequenceMismatch("at host call #" + std::to_string(hostAt_) + ": " + what);
    }

    const Call& next(Operation operation, const std::string& step) {
        if (hostAt_ >= e_.hostCalls.size()) {
            mismatch("no call where the capture must " + step + " (" + simhost::operationName(operation) + ")");
        }
        const Call& call = e_.hostCalls[hostAt_];
        if (call.operation != operation) {
            mismatch(call.describe() + " where the capture must " + step + " (" + simhost::operationName(operation) +
                     ")");
        }
        ++hostAt_;
        return call;
    }

    const Call& nextKey(Operation operation, std::uint32_t key, const std::string& step) {
        const Call& call = next(operation, step);
        if (call.key != key || call.descriptor != 1) {
            --hostAt_;
            mismatch(call.describe() + " where the capture must " + step);
        }
        return call;
    }

    void expectSuite(const Call& call, const char* name, std::int32_t version) const {
        if (call.suiteName != name || call.suiteVersion != version) {
            mismatch(call.describe() + ": the suite must be \"" + name + "\" version " + std::to_string(version));
        }
    }

    const EngineCall& nextEngine(EngineOperation operation, const std::string& step) {
        if (engineAt_ >= e_.engineCalls.size() || e_.engineCalls[engineAt_].operation != operation) {
            mismatch(std::string("the colour engine was not asked to ") + step + " (" +
                     icm::substitute::operationName(operation) + ")");
        }
        return e_.engineCalls[engineAt_++];
    }

    void capture() {
        if (e_.shape.descriptorParameters != simhost::RecordShape::Parameters::Present) {
            fail("Missing capture request");
        }
        const Call& readable = next(Operation::HandleToDescriptor, "make the request readable");
        if (readable.result != 0) {
            fail(labelled("Read request", readable.result));
        }
        descriptorMade_ = true;
        readRequest();
        readPixels();
        writeOutputs();
    }

    void readRequest() {
        const Call& saved = nextKey(Operation::GetBoolean, kSavedState, "read 'pDty'");
        if (saved.result != 0) {
            fail(labelled("Saved state", saved.result));
        }
        expected_.dirty = saved.stored ? static_cast<::Boolean>(saved.storedValue) : ::Boolean{1};

        const Call& length = nextKey(Operation::GetStringLength, kOutputDirectory, "read the length of 'pDir'");
        if (length.result != 0) {
            fail(labelled("Output path length", length.result));
        }
        const std::uint32_t bytes = length.stored ? static_cast<std::uint32_t>(length.storedValue) : 0;
        if (bytes < 1 || bytes > kMaxPathLength) {
            fail("Invalid output path length");
        }
        const Call& text = nextKey(Operation::GetString, kOutputDirectory, "read 'pDir'");
        if (text.maxLength != bytes + 1) {
            mismatch("GetString with maxLength " + std::to_string(text.maxLength) + " for a length of " +
                     std::to_string(bytes));
        }
        if (text.result != 0) {
            fail(labelled("Output path", text.result));
        }
        encodedDirectory_ = text.stored ? text.storedText.substr(0, text.storedText.find('\0')) : std::string{};
        if (encodedDirectory_.empty()) {
            fail("Invalid output path length"); // the delivered text is held to the length rule too
        }

        std::array<std::int32_t, 4> edges{}; // left, top, right, bottom
        for (std::size_t i = 0; i < 4; ++i) {
            const Call& edge = nextKey(Operation::GetInteger, kRegionKeys[i], std::string("read ") + kRegionLabels[i]);
            if (edge.result != 0) {
                fail(labelled(kRegionLabels[i], edge.result));
            }
            edges[i] = edge.stored ? static_cast<std::int32_t>(edge.storedValue) : 0;
        }
        region_ = VRect{edges[1], edges[0], edges[3], edges[2]};
        const VRect& bounds = e_.document.bounds;
        const std::int64_t width = std::int64_t{region_.right} - region_.left;
        const std::int64_t height = std::int64_t{region_.bottom} - region_.top;
        // Two 32-bit differences are below 2^32 each: their product fits in 64 unsigned bits.
        if (width < 1 || height < 1 ||
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels ||
            region_.left < bounds.left ||
            region_.top < bounds.top || region_.right > bounds.right || region_.bottom > bounds.bottom) {
            fail("Capture region invalid or too large");
        }
        width_ = static_cast<std::int32_t>(width);
        height_ = static_cast<std::int32_t>(height);
        if ((e_.document.imageMode != 3 && e_.document.imageMode != 4) || e_.document.depth != 8) {
            fail("Native capture requires RGB or CMYK 8-bit");
        }

        const Call& has = nextKey(Operation::HasKey, kIncludeSelection, "ask for 'pSel'");
        if (has.result != 0) {
            fail(labelled("Selection flag", has.result));
        }
        includeSelection_ = true;
        if (has.stored && static_cast<::Boolean>(has.storedValue) != 0) {
            const Call& flag = nextKey(Operation::GetBoolean, kIncludeSelection, "read 'pSel'");
            if (flag.result != 0) {
                fail(labelled("Selection state", flag.result));
            }
            if (flag.stored) {
                includeSelection_ = static_cast<::Boolean>(flag.storedValue) != 0;
            }
        }
        if (includeSelection_ && !e_.document.selection) {
            fail("Selection port unavailable");
        }
    }

    void readPixels() {
        const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        pixels_.assign(count * 4, 0);
        for (std::size_t i = 3; i < pixels_.size(); i += 4) {
            pixels_[i] = 255;
        }
        mask_.assign(count, 255);

        const bool cmyk = e_.document.imageMode == 4;
        const int firstType = cmyk ? 4 : 1;
        const int lanes = cmyk ? 4 : 3;
        for (int lane = 0; lane < lanes; ++lane) {
            std::optional<std::size_t> found;
            if (e_.document.composite) {
                for (std::size_t i = 0; i < e_.document.composite->size(); ++i) {
                    if ((*e_.document.composite)[i].type == firstType + lane) {
                        found = i;
                    }
                }
            }
            if (!found || !(*e_.document.composite)[*found].hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::composite(*found), (*e_.document.composite)[*found], lane, 4);
        }
        if (cmyk) {
            const simhost::IccProfile& icc = e_.document.icc;
            const std::int32_t size = icc.sizeField.value_or(static_cast<std::int32_t>(icc.bytes.size()));
            if (!icc.nullPointer && size >= 1) {
                hostRule_ = false;
                convertWithProfile(size);
            } else {
                convertWithHost();
            }
        }
        if (e_.document.transparency) {
            if (!e_.document.transparency->hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::transparency(), *e_.document.transparency, 3, 4);
        }
        if (includeSelection_) {
            if (!e_.document.selection->hasPort) {
                fail("Missing channel port");
            }
            readPlane(ChannelRef::selection(), *e_.document.selection, 0, 1);
        }
    }

    void readPlane(const ChannelRef& channel, const simhost::Channel& source, int lane, int bytesPerPixel) {
        const Call& read = next(Operation::ReadPixels, "read " + simhost::describe(channel));
        if (!read.knownPort || !(read.channel == channel)) {
            --hostAt_;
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
        if (memory.rowBits != width_ * bytesPerPixel * 8 || memory.colBits != bytesPerPixel * 8 ||
            memory.bitOffset != lane * 8 || memory.depth != 8) {
            mismatch("ReadPixels of " + simhost::describe(channel) + " with rowBits " +
                     std::to_string(memory.rowBits) + ", colBits " + std::to_string(memory.colBits) + ", bitOffset " +
                     std::to_string(memory.bitOffset) + ", depth " + std::to_string(memory.depth));
        }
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
        wholeReads_ = wholeReads_ && sameRect(read.wroteRect, whole);
        std::vector<std::uint8_t>& buffer = bytesPerPixel == 4 ? pixels_ : mask_;
        const VRect wrote = read.wroteRect;
        for (std::int32_t y = std::max(wrote.top, 0); y < std::min(wrote.bottom, height_); ++y) {
            for (std::int32_t x = std::max(wrote.left, 0); x < std::min(wrote.right, width_); ++x) {
                const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                          static_cast<std::size_t>(x);
                buffer[pixel * static_cast<std::size_t>(bytesPerPixel) + static_cast<std::size_t>(lane)] =
                    e_.document.sample(source, region_.left + x, region_.top + y);
            }
        }
    }

    void releaseColorSuite() {
        expectSuite(next(Operation::ReleaseSuite, "release the colour-space suite"), kColorSuite, kColorSuiteVersion);
    }

    void convertWithHost() {
        const Call& acquire = next(Operation::AcquireSuite, "acquire the colour-space suite");
        expectSuite(acquire, kColorSuite, kColorSuiteVersion);
        if (acquire.result != 0) {
            fail(labelled("Acquire color suite", acquire.result));
        }
        if (e_.colorOffer == simhost::ColorSuiteOffer::NullPointer ||
            e_.colorOffer == simhost::ColorSuiteOffer::NullConvert8) {
            releaseColorSuite();
            fail("Photoshop CMYK conversion unavailable");
        }
        const std::uint64_t count = pixels_.size() / 4;
        for (std::uint64_t start = 0; start < count; start += kHostChunk) {
            const std::uint64_t n = std::min(kHostChunk, count - start);
            const Call& convert = next(Operation::Convert8, "convert pixels " + std::to_string(start) + " on");
            if (convert.sourceSpace != 2 || convert.targetSpace != 0 || static_cast<std::uint64_t>(convert.count) != n ||
                reinterpret_cast<std::uintptr_t>(convert.colors) != *pixelData_ + 4 * start) {
                mismatch(convert.describe() + ": the chunk from pixel " + std::to_string(start) + " has " +
                         std::to_string(n) + " colours, CMYK (2) to RGB (0)");
            }
            if (convert.result != 0) {
                releaseColorSuite();
                fail(labelled("CMYK to RGB", convert.result));
            }
            for (std::uint64_t i = start; i < start + n; ++i) {
                std::array<std::uint8_t, 4> colour{};
                std::memcpy(colour.data(), &pixels_[4 * i], 4);
                if (!convert.injected) { // an injected success converts nothing
                    colour = simhost::convert8Rule(colour);
                } else {
                    hostRule_ = false;
                }
                pixels_[4 * i + 0] = colour[1];
                pixels_[4 * i + 1] = colour[2];
                pixels_[4 * i + 2] = colour[3];
                pixels_[4 * i + 3] = 255;
            }
        }
        releaseColorSuite();
    }

    void closeProfile(std::uintptr_t handle, const char* which) {
        const EngineCall& close = nextEngine(EngineOperation::closeColorProfile, std::string("close ") + which);
        if (close.handle != handle) {
            mismatch(std::string("CloseColorProfile of another handle than ") + which);
        }
    }

    void deleteTransform(std::uintptr_t handle) {
        const EngineCall& remove = nextEngine(EngineOperation::deleteColorTransform, "delete the transform");
        if (remove.handle != handle) {
            mismatch("DeleteColorTransform of another handle than the transform");
        }
    }

    void expectOpening(const EngineCall& open, icm::Dword type, icm::Dword size, const char* which) const {
        if (open.profileType != type || open.profileSize != size || open.desiredAccess != 1 || open.shareMode != 1 ||
            open.creationMode != 3) {
            mismatch(std::string("OpenColorProfileW of ") + which + " with type " + std::to_string(open.profileType) +
                     ", size " + std::to_string(open.profileSize) + ", access " + std::to_string(open.desiredAccess) +
                     ", share " + std::to_string(open.shareMode) + ", creation " + std::to_string(open.creationMode));
        }
    }

    void convertWithProfile(std::int32_t size) {
        const EngineCall& document = nextEngine(EngineOperation::openColorProfile, "open the document's profile");
        expectOpening(document, 2, static_cast<icm::Dword>(size), "the document's profile");
        if (!document.succeeded) {
            fail("Cannot open document CMYK profile");
        }
        const EngineCall& locate = nextEngine(EngineOperation::getStandardColorSpaceProfile, "locate sRGB");
        if (locate.profileId != 0x73524742 || locate.nameBufferBytes != 520) {
            mismatch("GetStandardColorSpaceProfileW for " + std::to_string(locate.profileId) + " with " +
                     std::to_string(locate.nameBufferBytes) + " bytes of name buffer");
        }
        if (!locate.succeeded) {
            closeProfile(document.handle, "the document's profile");
            fail("Cannot locate sRGB profile");
        }
        const EngineCall& srgb = nextEngine(EngineOperation::openColorProfile, "open the sRGB profile");
        const std::u16string name(e_.srgbFile.begin(), e_.srgbFile.end()); // the file names here are ASCII
        expectOpening(srgb, 1, static_cast<icm::Dword>((name.size() + 1) * 2), "the sRGB profile");
        if (srgb.fileName != name) {
            mismatch("OpenColorProfileW of another file than the located sRGB profile");
        }
        if (!srgb.succeeded) {
            closeProfile(document.handle, "the document's profile");
            fail("Cannot open sRGB profile");
        }
        const EngineCall& create = nextEngine(EngineOperation::createMultiProfileTransform, "build the transform");
        if (create.profiles != std::vector<std::uintptr_t>{document.handle, srgb.handle} ||
            create.intents != std::vector<icm::Dword>{1} || create.flags != 3 || create.colorModule != 0) {
            mismatch("CreateMultiProfileTransform with other profiles, intents, flags or module than the rules give");
        }
        if (!create.succeeded) {
            closeProfile(srgb.handle, "the sRGB profile");
            closeProfile(document.handle, "the document's profile");
            fail("Cannot create CMYK to sRGB transform");
        }
        // A document profile whose header (data colour space, bytes 16 to 19)
        // does not say CMYK makes no CMYK transform, whatever the engine built:
        // the engine would take the ink words for that space's channels.
        const std::vector<std::uint8_t>& bytes = e_.document.icc.bytes;
        if (size < 20 || std::memcmp(bytes.data() + 16, "CMYK", 4) != 0) {
            deleteTransform(create.handle);
            closeProfile(srgb.handle, "the sRGB profile");
            closeProfile(document.handle, "the document's profile");
            fail("Cannot create CMYK to sRGB transform");
        }
        const std::uint64_t count = pixels_.size() / 4;
        for (std::uint64_t start = 0; start < count; start += kEngineChunk) {
            const std::uint64_t n = std::min(kEngineChunk, count - start);
            const EngineCall& translate = nextEngine(EngineOperation::translateColors, "translate a chunk");
            if (translate.handle != create.handle || translate.count != n || translate.inputType != 7 ||
                translate.outputType != 2) {
                mismatch("TranslateColors of " + std::to_string(translate.count) + " colours, types " +
                         std::to_string(translate.inputType) + " to " + std::to_string(translate.outputType) +
                         ", for the chunk from pixel " + std::to_string(start) + " of " + std::to_string(n));
            }
            if (!translate.succeeded) {
                deleteTransform(create.handle);
                closeProfile(srgb.handle, "the sRGB profile");
                closeProfile(document.handle, "the document's profile");
                fail("CMYK to sRGB conversion failed");
            }
        }
        if (!convertThroughProfile(e_.document.icc.bytes, size, e_.srgbFile, pixels_)) {
            mismatch("the engine built a transform from a profile from which the reference builds none");
        }
        deleteTransform(create.handle);
        closeProfile(srgb.handle, "the sRGB profile");
        closeProfile(document.handle, "the document's profile");
    }

    void writeOutputs() {
        if (encodedDirectory_.compare(0, e_.encodedRunPath.size(), e_.encodedRunPath) != 0) {
            mismatch("the host handed the module a directory outside the run directory: the harness is wrong");
        }
        const ExpectedOutputPath path = expectOutputPath(encodedDirectory_);
        if (path.verdict != ExpectedOutputPath::Verdict::Decoded) {
            fail(path.message());
        }
        const std::optional<std::string> directory =
            treeDirectory(e_.treeBefore, std::string_view(path.utf8).substr(e_.runPath.size()));
        const std::array<std::pair<const char*, std::string>, 3> files{{
            {"source.rgba", std::string(pixels_.begin(), pixels_.end())},
            {"selection.mask", std::string(mask_.begin(), mask_.end())},
            {"native-result.json", resultRecord(width_, height_)},
        }};
        for (const auto& [name, content] : files) {
            const std::size_t pathLength = path.utf8.size() + 1 + std::strlen(name);
            if (!directory || pathLength > kLongestOpenablePath) {
                fail("Cannot create output");
            }
            const std::string key = *directory + "/" + name;
            const auto found = e_.treeBefore.find(key);
            if (found != e_.treeBefore.end() && found->second.kind == TreeEntry::Kind::Directory) {
                fail("Cannot create output");
            }
            if (found != e_.treeBefore.end() && found->second.kind == TreeEntry::Kind::Link) {
                fail("Incomplete output"); // the tree's links all lead to /dev/full
            }
            expected_.tree[key] = TreeEntry{TreeEntry::Kind::File, content};
        }
        expected_.outputDirectory = *directory;
        expected_.region = region_;
        expected_.includeSelection = includeSelection_;
        expected_.documentPixels = wholeReads_ && hostRule_;
    }

    const CaptureEvidence& e_;
    ExpectedCapture expected_;
    std::size_t hostAt_ = 0;
    std::size_t engineAt_ = 0;
    bool suiteHeld_ = false;
    bool descriptorMade_ = false;
    std::string encodedDirectory_;
    VRect region_{};
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool includeSelection_ = true;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> mask_;
    std::optional<std::uintptr_t> pixelData_;
    bool wholeReads_ = true; // every read wrote all of its rectangle
    bool hostRule_ = true;   // no profile, and every host conversion by convert8Rule
};

bool isDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && text.size() <= 10 && (text.front() != '0' || text.size() == 1) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ExpectedCapture expectCapture(const CaptureEvidence& evidence) {
    return Walk(evidence).run();
}

bool isModuleMessage(const std::string& message) {
    if (std::find(kFixedMessages.begin(), kFixedMessages.end(), message) != kFixedMessages.end() ||
        message == "std::bad_alloc" || message == "std::bad_array_new_length") {
        return true;
    }
    return std::any_of(kLabels.begin(), kLabels.end(), [&](const char* label) {
        const std::string prefix = std::string(label) + ": ";
        return message.compare(0, prefix.size(), prefix) == 0 && isDecimal(std::string_view(message).substr(prefix.size()));
    });
}

} // namespace fuzzcheck
