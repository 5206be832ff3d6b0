/*
 * Builds the simulated host's state from a Scenario: the document with its channels and ICC bytes,
 * then the request, the record shape and the faults that change how chosen calls answer.
 * configureHost tests the directory text and delivered suffixes with staysInside and returns false
 * at the first one refused, so its result must be checked before the host is used. The colour
 * engine is set up separately, through a shared controller that has to be reset between scenarios.
 * Profile files are loaded at first use and copied into the documents that need them.
 */
#include "fuzz/start_call/HostSetup.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "fuzz/start_call/RunDirectory.h"
#include "tests/color/reference/LittleCmsCmykReference.h"

namespace fuzzcheck {

namespace {

using simhost::Operation;

constexpr char kCmykProfileFile[] = QBV_CMYK_PROFILE;
constexpr char kRgbProfileFile[] = "/usr/share/color/icc/ghostscript/default_rgb.icc";
constexpr char kSrgbProfileFile[] = "/usr/share/color/icc/sRGB.icc";
constexpr std::size_t kIccHeaderBytes = 128;

std::vector<std::uint8_t> load(const char* path) {
    try {
        return cmykreference::readProfile(path);
    } catch (const std::runtime_error& error) {
        // The message is thrown again with the name of the install script, so that a profile that
        // cannot be read points to where it comes from.
        throw std::runtime_error(std::string(error.what()) + " (scripts/install-deps)");
    }
}

simhost::Channel channel(std::int16_t type, bool hasPort, const VRect& bounds, int patternId) {
    simhost::Channel made = simhost::HostDocument::patternChannel(type, bounds, patternId);
    made.hasPort = hasPort;
    return made;
}

simhost::IccProfile profile(const IccChoice& option) {
    simhost::IccProfile icc;
    const ProfileFiles& files = ProfileFiles::get();
    switch (option.bytes) {
    case IccChoice::Bytes::None: break;
    case IccChoice::Bytes::CmykProfile: icc.bytes = files.cmyk; break;
    case IccChoice::Bytes::RgbProfile: icc.bytes = files.rgb; break;
    case IccChoice::Bytes::Garbage:
        // The first 128 bytes of the real CMYK profile put a genuine header before the garbage,
        // which gets the input past checks that look at the header alone. This relies on the CMYK
        // file being at least that long.
        if (option.headerFirst) {
            icc.bytes.assign(files.cmyk.begin(), files.cmyk.begin() + kIccHeaderBytes);
        }
        icc.bytes.insert(icc.bytes.end(), option.garbage.begin(), option.garbage.end());
        break;
    }
    icc.nullPointer = option.nullPointer;
    const auto count = static_cast<std::int64_t>(icc.bytes.size());
    // The size field never claims more bytes than there are: a reader would
    // run past them, and that would be the host's fault.
    switch (option.size) {
    case IccChoice::Size::Exact: break;
    case IccChoice::Size::Zero: icc.sizeField = 0; break;
    case IccChoice::Size::MinusOne: icc.sizeField = -1; break;
    case IccChoice::Size::Lowest: icc.sizeField = std::numeric_limits<std::int32_t>::min(); break;
    case IccChoice::Size::Fraction:
        // The low byte of the parameter is a fraction in 256ths: with 1,000 bytes, 128 gives 500
        // and 255 gives 996, so the result stays below the full size unless the profile is empty.
        // The product is computed in 64 bits because count is.
        icc.sizeField = static_cast<std::int32_t>(count * (option.sizeParameter & 0xFF) / 256);
        break;
    case IccChoice::Size::Raw:
        // Just the upper side is capped: with 1,000 bytes, 5,000 becomes 1,000, while a smaller
        // parameter goes through as it is.
        icc.sizeField = static_cast<std::int32_t>(std::min<std::int64_t>(option.sizeParameter, count));
        break;
    }
    return icc;
}

simhost::HostDocument document(const Scenario& s) {
    simhost::HostDocument doc;
    doc.imageMode = s.imageMode;
    doc.depth = s.depth;
    doc.bounds = s.bounds;
    // A null composite leaves the optional unset, which differs from the empty list that emplace()
    // gives when the scenario has no nodes.
    if (!s.compositeNull) {
        doc.composite.emplace();
        for (const NodeChoice& node : s.composite) {
            simhost::Channel made = channel(node.type, node.hasPort, s.bounds, node.patternId);
            // The fill repeats over the samples, so three bytes over eight samples land as 0 1 2 0
            // 1 2 0 1. An empty fill keeps the channel's pattern and must not reach the modulo,
            // which would divide by zero.
            if (!node.fill.empty()) {
                for (std::size_t i = 0; i < made.samples.size(); ++i) {
                    made.samples[i] = static_cast<std::uint8_t>(node.fill[i % node.fill.size()]);
                }
            }
            doc.composite->push_back(std::move(made));
        }
    }
    if (s.transparency.present) {
        doc.transparency = channel(0, s.transparency.hasPort, s.bounds, simhost::transparencyPatternId);
    }
    if (s.selection.present) {
        doc.selection = channel(0, s.selection.hasPort, s.bounds, simhost::selectionPatternId);
    }
    doc.icc = profile(s.icc);
    return doc;
}

} // namespace

const ProfileFiles& ProfileFiles::get() {
    // Initialised on the first call; if a load throws, the static stays uninitialised and the next
    // call tries again.
    static const ProfileFiles files{load(kCmykProfileFile), load(kRgbProfileFile)};
    return files;
}

std::string srgbProfilePath(SrgbChoice choice) {
    switch (choice) {
    case SrgbChoice::System: return kSrgbProfileFile;
    case SrgbChoice::Missing: return "/nonexistent/qbv-fuzz/srgb.icc";
    case SrgbChoice::CmykProfile: return kCmykProfileFile;
    // The file name alone is 304 bytes, beyond the 255 that common Linux file systems allow for
    // one name.
    case SrgbChoice::TooLong: return "/nonexistent/" + std::string(300, 'p') + ".icc";
    }
    return kSrgbProfileFile;
}

bool configureHost(const Scenario& s, const std::string& encodedRunPath, simhost::SimulatedHost& host) {
    const KeyChoice& directory = s.keys[kOutputDirectory];
    const bool directoryIsText = directory.kind == KeyChoice::Kind::String;
    // Other kinds add no text to a path, so they need no check. A refusal here comes before the
    // host is touched, unlike the one for a delivered suffix further down.
    if (directoryIsText && !staysInside(directory.text)) {
        return false;
    }
    host.document() = document(s);

    simhost::Request request;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const KeyChoice& option = s.keys[key];
        const std::uint32_t code = requestKey(key);
        switch (option.kind) {
        case KeyChoice::Kind::Absent: request.remove(code); break;
        case KeyChoice::Kind::Boolean: request.set(code, simhost::DescriptorValue::ofBoolean(option.boolean)); break;
        case KeyChoice::Kind::Integer: request.set(code, simhost::DescriptorValue::ofInteger(option.integer)); break;
        case KeyChoice::Kind::String:
            // No separator is put between the run path and the text: "/sub" names a directory
            // inside run, while "x" names its sibling "runx", still within the temporary
            // directory.
            request.set(code, simhost::DescriptorValue::ofString(key == kOutputDirectory ? encodedRunPath + option.text
                                                                                         : option.text));
            break;
        }
    }
    host.request() = request;

    host.shape() = s.shape;
    if (s.descriptorSuiteRefusal) {
        host.addFault({.operation = Operation::AcquireSuite,
                       .suite = kPSActionDescriptorSuiteName,
                       .result = *s.descriptorSuiteRefusal});
    }
    host.offerColorSuite(offeredColorSuite(s.colorOffer));
    if (s.colorOffer == ColorOfferChoice::Refused) {
        host.addFault(
            {.operation = Operation::AcquireSuite, .suite = kPSColorSpaceSuiteName, .result = s.colorSuiteRefusal});
    }

    const std::int64_t runLength = static_cast<std::int64_t>(encodedRunPath.size());
    // Lengths count the encoded text, as the request carries it; without a directory text,
    // relative lengths are measured from the run path alone.
    const std::int64_t textLength =
        directoryIsText ? runLength + static_cast<std::int64_t>(directory.text.size()) : runLength;
    for (const DescriptorFaultChoice& option : s.descriptorFaults) {
        simhost::Fault fault;
        fault.operation = option.operation;
        if (option.key) {
            fault.key = requestKey(*option.key);
        }
        fault.nth = option.nth;
        fault.result = option.result;
        fault.storeNothing = option.storeNothing;
        fault.storeValue = option.storeValue;
        if (option.operation == Operation::GetStringLength && option.storeValue) {
            // A length that cuts into the run path would hand the module a
            // directory outside the run directory.
            std::int64_t length = option.storeValueRelative ? textLength + *option.storeValue : *option.storeValue;
            // The comparison uses the length as an unsigned 32-bit number, so -1 counts as
            // 4,294,967,295 and is kept, as is 0. With a run path of 30 bytes and a text of 34, a
            // relative -2 gives 32 and stays, while -10 gives 24 and is raised to 30.
            const auto stored = static_cast<std::uint32_t>(length);
            if (stored >= 1 && stored < runLength) {
                length = runLength;
            }
            fault.storeValue = length;
        }
        if (option.deliverSuffix) {
            // A delivered text takes the place of the request's own, so it has to pass the same
            // test.
            if (!staysInside(*option.deliverSuffix)) {
                return false;
            }
            fault.deliverText = encodedRunPath + *option.deliverSuffix;
        }
        if (option.operation == Operation::GetString && option.deliverNulFirst) {
            // An empty text with the directory behind its NUL, which the
            // module must not read past.
            std::string text(1, '\0');
            // A delivered suffix, joined to the run path above, takes precedence over the
            // request's directory, so this step must come after that one.
            text += fault.deliverText.value_or(encodedRunPath + (directoryIsText ? directory.text : std::string{}));
            fault.deliverText = std::move(text);
        }
        host.addFault(std::move(fault));
    }
    for (const ReadFaultChoice& option : s.readFaults) {
        host.addFault({.operation = Operation::ReadPixels,
                       .channel = option.channel,
                       .nth = option.nth.value_or(0),
                       .result = option.result,
                       .onlyRows = option.onlyRows,
                       .onlyRect = option.onlyRect});
    }
    for (const ConvertFaultChoice& option : s.convertFaults) {
        host.addFault(
            {.operation = Operation::Convert8, .nth = option.nth, .result = option.result, .storeNothing = true});
    }
    for (const FailCallChoice& option : s.failCalls) {
        host.addFault({.operation = option.operation, .nth = option.nth, .result = option.code});
    }
    return true;
}

void configureColorEngine(const Scenario& s) {
    auto& engine = icm::substitute::controller();
    // The reset comes first because the fault is assigned only when the scenario has one; an
    // earlier scenario's fault would otherwise still be set.
    engine.reset();
    engine.srgbProfilePath = srgbProfilePath(s.srgb);
    if (s.icmFault) {
        engine.fault = icm::substitute::EngineFault{s.icmFault->operation, s.icmFault->occurrence};
    }
}

} // namespace fuzzcheck
