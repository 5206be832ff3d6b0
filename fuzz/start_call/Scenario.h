// One start call as the fuzzer describes it: the document, the script's
// request, and what the host does wrong. Everything here keeps the host's
// side of its contract (a zero result from an operation whose out value the
// module must rely on always comes with that value), so that whatever the
// module does with it is the module's own doing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "platform/native/ColorEngineTestSeam.h"
#include "simhost/CallLog.h"
#include "simhost/SimulatedHost.h"

namespace fuzzcheck {

// A node of the merged composite list.
struct NodeChoice {
    std::int16_t type = 1;
    bool hasPort = true;
    int patternId = 1; // what its samples are made from (simhost::patternSample)
    std::string fill;  // when not empty, the samples instead: these bytes over and over, row by row
    friend bool operator==(const NodeChoice&, const NodeChoice&) = default;
};

// The merged transparency or the selection node.
struct OptionalNodeChoice {
    bool present = false;
    bool hasPort = true;
    friend bool operator==(const OptionalNodeChoice&, const OptionalNodeChoice&) = default;
};

// The embedded profile: which bytes, and what the pointer and size field say.
struct IccChoice {
    enum class Bytes : std::uint8_t {
        None,        // no bytes
        CmykProfile, // the CMYK profile of the machine (loaded once)
        RgbProfile,  // an RGB profile: opens, but gives no CMYK transform
        Garbage,     // `garbage`, optionally after the CMYK profile's 128-byte header
    };
    enum class Size : std::uint8_t {
        Exact, // the number of bytes
        Zero,
        MinusOne,
        Lowest,   // INT32_MIN
        Fraction, // bytes * sizeParameter / 256, a profile cut short
        Raw,      // sizeParameter, clamped to the number of bytes
    };
    Bytes bytes = Bytes::None;
    bool nullPointer = true;
    Size size = Size::Exact;
    std::int32_t sizeParameter = 0;
    bool headerFirst = false;
    std::string garbage;
    friend bool operator==(const IccChoice&, const IccChoice&) = default;
};

// The value of one request key.
struct KeyChoice {
    enum class Kind : std::uint8_t { Absent, Boolean, Integer, String };
    Kind kind = Kind::Absent;
    ::Boolean boolean = 0;
    std::int32_t integer = 0;
    // String: for 'pDir' the text after the run directory's encoded path (the
    // request always names a place below the run directory); for the other
    // keys the whole text.
    std::string text;
    friend bool operator==(const KeyChoice&, const KeyChoice&) = default;
};

// The request keys in the order in which a capture reads them.
enum KeyIndex : std::size_t {
    kSavedState,
    kOutputDirectory,
    kLeft,
    kTop,
    kRight,
    kBottom,
    kIncludeSelection,
    kKeyCount
};
std::uint32_t requestKey(std::size_t index);

struct DescriptorFaultChoice {
    simhost::Operation operation = simhost::Operation::GetBoolean;
    std::optional<std::size_t> key{}; // a KeyIndex
    int nth = 0;
    std::int16_t result = 0;
    bool storeNothing = false;
    std::optional<std::int64_t> storeValue{};
    bool storeValueRelative = false;            // GetStringLength: storeValue is added to the text's true length
    std::optional<std::string> deliverSuffix{}; // GetString delivers the run directory's encoded path and this
    bool deliverNulFirst = false;               // GetString delivers a NUL, then the text it would have delivered
    friend bool operator==(const DescriptorFaultChoice&, const DescriptorFaultChoice&) = default;
};

// A fault of ReadPixels: the nth read (of `channel`, when set; unset: every
// read) returns `result`, or, with 0, writes only part of the rectangle.
struct ReadFaultChoice {
    std::optional<int> nth{};
    std::optional<simhost::ChannelRef> channel{};
    std::int16_t result = 0;
    std::optional<std::int32_t> onlyRows{};
    std::optional<VRect> onlyRect{};
    friend bool operator==(const ReadFaultChoice& a, const ReadFaultChoice& b);
};

// The nth Convert8 (0: every one) returns `result` and converts nothing.
struct ConvertFaultChoice {
    int nth = 0;
    std::int32_t result = 0;
    friend bool operator==(const ConvertFaultChoice&, const ConvertFaultChoice&) = default;
};

// The nth call of one operation fails with `code`: never 0, and never 0
// once narrowed to 16 bits.
struct FailCallChoice {
    simhost::Operation operation = simhost::Operation::AcquireSuite;
    int nth = 1;
    std::int32_t code = -1;
    friend bool operator==(const FailCallChoice&, const FailCallChoice&) = default;
};

// How the colour-space suite is offered: as the simulated host offers it, or
// refused by AcquireSuite with colorSuiteRefusal.
enum class ColorOfferChoice : std::uint8_t { Available, Refused, NullPointer, NullConvert8 };
// What the simulated host offers for a choice (a refusal is a fault on top of an offer).
simhost::ColorSuiteOffer offeredColorSuite(ColorOfferChoice choice);

// Which file the colour engine substitute takes for the system's sRGB profile.
enum class SrgbChoice : std::uint8_t { System, Missing, CmykProfile, TooLong };

struct IcmFaultChoice {
    icm::substitute::Operation operation = icm::substitute::Operation::openColorProfile;
    int occurrence = 1;
    friend bool operator==(const IcmFaultChoice&, const IcmFaultChoice&) = default;
};

struct Scenario {
    // The selector of the call: 1, start, does the capture; the others nothing.
    std::int16_t selector = 1;

    // The document.
    std::int32_t imageMode = 3;
    std::int32_t depth = 8;
    VRect bounds{0, 0, 1, 1};
    bool compositeNull = false;
    std::vector<NodeChoice> composite;
    OptionalNodeChoice transparency;
    OptionalNodeChoice selection;
    IccChoice icc;

    // The request: 'pDty', 'pDir', 'pLft', 'pTop', 'pRgt', 'pBot', 'pSel'.
    std::array<KeyChoice, kKeyCount> keys{};

    // The host.
    simhost::RecordShape shape{};
    std::optional<std::int32_t> descriptorSuiteRefusal{};
    ColorOfferChoice colorOffer = ColorOfferChoice::Available;
    std::int32_t colorSuiteRefusal = simhost::suiteNotFoundResult; // for ColorOfferChoice::Refused
    std::vector<DescriptorFaultChoice> descriptorFaults;
    std::vector<ReadFaultChoice> readFaults;
    std::vector<ConvertFaultChoice> convertFaults;
    std::vector<FailCallChoice> failCalls;
    std::optional<IcmFaultChoice> icmFault{};
    SrgbChoice srgb = SrgbChoice::System;

    friend bool operator==(const Scenario& a, const Scenario& b);
};

// The composite list that the document builders give a mode: red, green,
// blue, or cyan, magenta, yellow, black, each patterned by its type.
std::vector<NodeChoice> standardComposite(std::int32_t imageMode);

// A small RGB capture that succeeds: the region is the whole document, the
// output goes into the run directory itself, no faults.
Scenario successfulRgbCapture(VRect bounds);

} // namespace fuzzcheck
