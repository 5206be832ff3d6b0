#include "fuzz/start_call/ScenarioBytes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "fuzz/start_call/FuzzBytes.h"

namespace fuzzcheck {

namespace {

using simhost::Operation;

constexpr std::int64_t kMaxDocumentPixels = 40'000;
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

// Tables of telling values; a byte picks one, or, past the end, a raw value.
constexpr std::array<std::int32_t, 11> kModes{3, 4, 3, 4, 3, 4, 1, 2, 7, 9, 0};
constexpr std::array<std::int32_t, 6> kDepths{8, 8, 8, 16, 1, 0};
constexpr std::array<std::int16_t, 10> kNodeTypes{1, 2, 3, 4, 5, 6, 7, 0, 8, -1};
constexpr std::array<std::int16_t, 7> kShortCodes{0, -1, 1, -1715, -1700, 32767, -32768};
constexpr std::array<std::int32_t, 8> kLongCodes{0, -1, 1, -1715, kInt32Min, kInt32Max, 65537, -30904};
constexpr std::array<std::int64_t, 7> kStoredValues{0, 1, 255, 16000, 16001, -1, 256};
constexpr std::array<Operation, 7> kDescriptorOperations{Operation::HandleToDescriptor, Operation::HasKey,
                                                         Operation::GetBoolean,         Operation::GetInteger,
                                                         Operation::GetStringLength,    Operation::GetString,
                                                         Operation::Free};
// The operations of the host, AcquireSuite (0) to Convert8 (10).
constexpr int kOperationCount = static_cast<int>(Operation::Convert8) + 1;
constexpr std::array<const char*, 12> kDirectorySegments{
    "",      "/",         "/sub",     "/sub/",    "/%C3%A9t%C3%A9",       "/%E6%97%A5%E6%9C%AC",
    "/full", "/fullmask", "/blocked", "/norecord", "/deep/er",            "/%F0%9F%98%80"};
constexpr std::array<std::int16_t, 6> kOtherSelectors{0, 2, 3, 4, -1, 32767};
constexpr std::size_t kMaxFiller = 17'000;

template <typename T, std::size_t N, typename Raw>
T pick(FuzzBytesReader& in, const std::array<T, N>& table, Raw raw) {
    const std::size_t choice = in.u8() % (N + 1);
    return choice < N ? table[choice] : static_cast<T>(raw());
}

std::int16_t shortCode(FuzzBytesReader& in) {
    return pick(in, kShortCodes, [&] { return in.i16(); });
}

std::int32_t longCode(FuzzBytesReader& in) {
    return pick(in, kLongCodes, [&] { return in.i32(); });
}

// A result for an operation that must fail: not 0, and not 0 in 16 bits.
std::int32_t failureCode(FuzzBytesReader& in) {
    const std::int32_t code = longCode(in);
    return code == 0 || static_cast<std::int16_t>(code) == 0 ? -1 : code;
}

std::string directorySuffix(FuzzBytesReader& in) {
    std::string suffix = kDirectorySegments[in.u8() % kDirectorySegments.size()];
    suffix += in.bytes(in.u16());
    const std::uint8_t filler = in.u8();
    if (filler != 0) {
        suffix.append(in.u16() % kMaxFiller, static_cast<char>(filler));
    }
    return suffix;
}

std::string shortText(FuzzBytesReader& in) {
    return in.bytes(in.u8());
}

void decodeDocument(FuzzBytesReader& in, std::uint8_t flags, Scenario& s) {
    const bool large = (flags & 0x01) != 0;
    s.compositeNull = (flags & 0x02) != 0;
    s.transparency = OptionalNodeChoice{(flags & 0x04) != 0, (flags & 0x08) == 0};
    s.selection = OptionalNodeChoice{(flags & 0x10) == 0, (flags & 0x20) == 0};
    s.imageMode = pick(in, kModes, [&] { return in.i32(); });
    s.depth = pick(in, kDepths, [&] { return in.i32(); });

    const auto dimension = [&] { return large ? 1 + std::int64_t{in.u16() % 256} : 1 + std::int64_t{in.u8() % 64}; };
    std::int64_t width = dimension();
    std::int64_t height = dimension();
    if ((flags & 0x40) != 0) {
        width = 1 - width; // 0 down to -255: bounds without pixels
    }
    if (width > 0 && height > kMaxDocumentPixels / width) {
        height = kMaxDocumentPixels / width;
    }
    std::int64_t left = 0;
    std::int64_t top = 0;
    switch (in.u8() % 5) {
    case 0: break;
    case 1: left = in.u8(); top = in.u8(); break;
    case 2: left = -1 - std::int64_t{in.u8()}; top = -1 - std::int64_t{in.u8()}; break;
    case 3: left = kInt32Max - width; top = kInt32Min; break;
    default: left = in.i32(); top = in.i32(); break;
    }
    s.bounds.left = clamp32(left);
    s.bounds.top = clamp32(top);
    s.bounds.right = clamp32(std::int64_t{s.bounds.left} + width);
    s.bounds.bottom = clamp32(std::int64_t{s.bounds.top} + height);

    const std::size_t nodes = in.u8() % 10;
    if (nodes == 0) {
        s.composite = standardComposite(s.imageMode);
    } else {
        for (std::size_t i = 0; i + 1 < nodes; ++i) {
            const std::uint8_t node = in.u8();
            const std::size_t choice = (node & 0x0F) % (kNodeTypes.size() + 1);
            const std::int16_t type = choice < kNodeTypes.size() ? kNodeTypes[choice] : in.i16();
            NodeChoice option{type, (node & 0x80) == 0, 16 + static_cast<int>(i), {}};
            if ((node & 0x40) != 0) {
                option.fill = in.bytes(1 + in.u8() % 16); // edge values a pattern seldom gives
            }
            s.composite.push_back(std::move(option));
        }
    }

    const std::uint8_t icc = in.u8();
    s.icc.bytes = static_cast<IccChoice::Bytes>(icc & 0x03);
    const bool pointerBit = (icc & 0x04) != 0;
    s.icc.nullPointer = s.icc.bytes == IccChoice::Bytes::None ? !pointerBit : pointerBit;
    constexpr std::array<IccChoice::Size, 8> sizes{IccChoice::Size::Exact,  IccChoice::Size::Zero,     IccChoice::Size::MinusOne,
                                                 IccChoice::Size::Lowest, IccChoice::Size::Fraction, IccChoice::Size::Raw,
                                                 IccChoice::Size::Exact,  IccChoice::Size::Exact};
    s.icc.size = sizes[(icc >> 3) & 0x07];
    s.icc.headerFirst = (icc & 0x40) != 0;
    if (s.icc.size == IccChoice::Size::Fraction) {
        s.icc.sizeParameter = in.u8();
    } else if (s.icc.size == IccChoice::Size::Raw) {
        s.icc.sizeParameter = in.i32();
    }
    if (s.icc.bytes == IccChoice::Bytes::Garbage) {
        s.icc.garbage = shortText(in);
    }
}

std::array<std::int32_t, 4> decodeRegion(FuzzBytesReader& in, const VRect& b) {
    // left, top, right, bottom
    switch (in.u8() % 4) {
    case 0: return {b.left, b.top, b.right, b.bottom};
    case 1: {
        const std::int64_t dl = in.u8() % 16, dt = in.u8() % 16, dr = in.u8() % 16, db = in.u8() % 16;
        return {clamp32(b.left + dl), clamp32(b.top + dt), clamp32(b.right - dr), clamp32(b.bottom - db)};
    }
    case 2: {
        const std::int32_t l = in.i32(), t = in.i32(), r = in.i32(), bottom = in.i32();
        return {l, t, r, bottom};
    }
    default: {
        const auto d = [&] { return std::int64_t{static_cast<std::int8_t>(in.u8())}; };
        const std::int64_t dl = d(), dt = d(), dr = d(), db = d();
        return {clamp32(b.left + dl), clamp32(b.top + dt), clamp32(b.right + dr), clamp32(b.bottom + db)};
    }
    }
}

void decodeKeys(FuzzBytesReader& in, const std::array<std::int32_t, 4>& region, Scenario& s) {
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        KeyChoice& option = s.keys[key];
        switch (in.u8() % 5) {
        case 0: // the key's own kind with a natural value
            if (key == kSavedState || key == kIncludeSelection) {
                option = KeyChoice{KeyChoice::Kind::Boolean, in.u8(), 0, {}};
            } else if (key == kOutputDirectory) {
                option = KeyChoice{KeyChoice::Kind::String, 0, 0, directorySuffix(in)};
            } else {
                option = KeyChoice{KeyChoice::Kind::Integer, 0, region[key - kLeft], {}};
            }
            break;
        case 1: option = KeyChoice{}; break;
        case 2: option = KeyChoice{KeyChoice::Kind::Boolean, in.u8(), 0, {}}; break;
        case 3: option = KeyChoice{KeyChoice::Kind::Integer, 0, in.i32(), {}}; break;
        default:
            option = KeyChoice{KeyChoice::Kind::String, 0, 0, key == kOutputDirectory ? directorySuffix(in) : shortText(in)};
            break;
        }
    }
}

void decodeFaults(FuzzBytesReader& in, Scenario& s) {
    const std::size_t count = in.u8() % 8;
    for (std::size_t i = 0; i < count; ++i) {
        switch (in.u8() % 4) {
        case 0: {
            DescriptorFaultChoice fault;
            fault.operation = kDescriptorOperations[in.u8() % kDescriptorOperations.size()];
            const std::size_t key = in.u8() % (kKeyCount + 1);
            if (key != 0) {
                fault.key = key - 1;
            }
            fault.nth = in.u8() % 4;
            fault.result = shortCode(in);
            const std::uint8_t flags = in.u8();
            fault.storeNothing = (flags & 0x01) != 0;
            if ((flags & 0x02) != 0) {
                fault.storeValueRelative = (flags & 0x04) != 0;
                fault.storeValue = fault.storeValueRelative ? std::int64_t{in.i16()}
                                                            : pick(in, kStoredValues, [&] { return in.i32(); });
            }
            if ((flags & 0x08) != 0) {
                fault.deliverSuffix = directorySuffix(in);
            }
            fault.deliverNulFirst = (flags & 0x10) != 0;
            // A readable descriptor is what a zero result promises; the host
            // never breaks that promise here. A GetString that writes nothing
            // leaves the zeroed buffer: an empty text, which the module refuses.
            if (fault.result == 0 && fault.operation == Operation::HandleToDescriptor) {
                fault.storeNothing = false;
            }
            s.descriptorFaults.push_back(std::move(fault));
            break;
        }
        case 1: {
            ReadFaultChoice fault;
            const std::uint8_t flags = in.u8();
            if ((flags & 0x01) != 0) {
                fault.nth = 1 + in.u8() % 8;
            }
            if ((flags & 0x02) != 0) {
                const std::size_t channel = in.u8() % 10;
                fault.channel = channel < 8   ? simhost::ChannelRef::composite(channel)
                                : channel == 8 ? simhost::ChannelRef::transparency()
                                               : simhost::ChannelRef::selection();
            }
            fault.result = shortCode(in);
            const auto small = [&] { return std::int32_t{static_cast<std::int8_t>(in.u8())}; };
            if ((flags & 0x04) != 0) {
                fault.onlyRows = small();
            }
            if ((flags & 0x08) != 0) {
                VRect rect{};
                rect.top = small();
                rect.left = small();
                rect.bottom = small();
                rect.right = small();
                fault.onlyRect = rect;
            }
            s.readFaults.push_back(fault);
            break;
        }
        case 2: {
            ConvertFaultChoice fault;
            fault.nth = in.u8() % 3;
            fault.result = longCode(in);
            s.convertFaults.push_back(fault);
            break;
        }
        default: {
            // One byte: the operation and, above it, which of its calls (1 to 8).
            FailCallChoice fault;
            const std::uint8_t which = in.u8();
            fault.operation = static_cast<Operation>(which % kOperationCount);
            fault.nth = 1 + (which / kOperationCount) % 8;
            fault.code = failureCode(in);
            s.failCalls.push_back(fault);
            break;
        }
        }
    }
}

void decodeHost(FuzzBytesReader& in, Scenario& s) {
    const std::uint8_t host = in.u8();
    if ((host & 0x01) != 0) {
        s.descriptorSuiteRefusal = failureCode(in);
    }
    s.colorOffer = static_cast<ColorOfferChoice>((host >> 1) & 0x03);
    if (s.colorOffer == ColorOfferChoice::Refused) {
        s.colorSuiteRefusal = failureCode(in);
    }
    if ((host & 0x08) != 0) {
        using Shape = simhost::RecordShape;
        const std::uint8_t shape = in.u8();
        s.shape.errorString = (shape & 0x01) == 0;
        s.shape.descriptorParameters = static_cast<Shape::Parameters>(((shape >> 1) & 0x03) % 3);
        s.shape.documentInfo = (shape & 0x08) == 0;
        s.shape.channelPortProcs = static_cast<Shape::Ports>(((shape >> 4) & 0x03) % 3);
        s.shape.sSPBasic = (shape & 0x40) == 0;
    }
    if ((host & 0x10) != 0) {
        IcmFaultChoice fault;
        fault.operation = static_cast<icm::substitute::Operation>(in.u8() % 6);
        fault.occurrence = 1 + in.u8() % 3;
        s.icmFault = fault;
    }
    s.srgb = static_cast<SrgbChoice>((host >> 5) & 0x03);
    if ((host & 0x80) != 0) {
        s.selector = pick(in, kOtherSelectors, [&] { return in.i16(); });
    }
}

// --- encoding: the raw entry of every table ---------------------------------------

template <std::size_t N, typename T>
void writeRawChoice(FuzzBytesWriter& out, const std::array<T, N>&) {
    out.u8(static_cast<std::uint8_t>(N));
}

void writeDirectorySuffix(FuzzBytesWriter& out, const std::string& suffix) {
    if (suffix.size() > 0xFFFF) {
        throw std::invalid_argument("encodeScenario: directory suffix longer than 65535 bytes");
    }
    out.u8(0);
    out.u16(static_cast<std::uint16_t>(suffix.size()));
    out.bytes(suffix);
    out.u8(0);
}

void writeShortText(FuzzBytesWriter& out, const std::string& text) {
    if (text.size() > 0xFF) {
        throw std::invalid_argument("encodeScenario: string longer than 255 bytes");
    }
    out.u8(static_cast<std::uint8_t>(text.size()));
    out.bytes(text);
}

std::int8_t small(std::int32_t value) {
    if (value < -128 || value > 127) {
        throw std::invalid_argument("encodeScenario: read-fault value outside -128 to 127");
    }
    return static_cast<std::int8_t>(value);
}

std::uint8_t operationIndex(Operation operation) {
    const auto found = std::find(kDescriptorOperations.begin(), kDescriptorOperations.end(), operation);
    if (found == kDescriptorOperations.end()) {
        throw std::invalid_argument("encodeScenario: not a descriptor operation");
    }
    return static_cast<std::uint8_t>(found - kDescriptorOperations.begin());
}

} // namespace

Scenario decodeScenario(std::string_view bytes) {
    FuzzBytesReader in(bytes);
    Scenario s;
    const std::uint8_t flags = in.u8();
    decodeDocument(in, flags, s);
    decodeKeys(in, decodeRegion(in, s.bounds), s);
    decodeFaults(in, s);
    if ((flags & 0x80) != 0) {
        decodeHost(in, s);
    }
    return s;
}

std::string encodeScenario(const Scenario& s) {
    FuzzBytesWriter out;
    const std::int64_t width = std::int64_t{s.bounds.right} - s.bounds.left;
    const std::int64_t height = std::int64_t{s.bounds.bottom} - s.bounds.top;
    if (width < -255 || width > 256 || height < 1 || height > 256) {
        throw std::invalid_argument("encodeScenario: document dimensions out of range");
    }
    const bool hostSection = s.selector != 1 || s.descriptorSuiteRefusal || s.colorOffer != ColorOfferChoice::Available ||
                             s.icmFault || s.srgb != SrgbChoice::System || !s.shape.errorString ||
                             s.shape.descriptorParameters != simhost::RecordShape::Parameters::Present ||
                             !s.shape.documentInfo ||
                             s.shape.channelPortProcs != simhost::RecordShape::Ports::Present || !s.shape.sSPBasic;
    std::uint8_t flags = 0x01; // dimensions as 16-bit values
    flags |= s.compositeNull ? 0x02 : 0;
    flags |= s.transparency.present ? 0x04 : 0;
    flags |= s.transparency.hasPort ? 0 : 0x08;
    flags |= s.selection.present ? 0 : 0x10;
    flags |= s.selection.hasPort ? 0 : 0x20;
    flags |= width <= 0 ? 0x40 : 0;
    flags |= hostSection ? 0x80 : 0;
    out.u8(flags);
    writeRawChoice(out, kModes);
    out.i32(s.imageMode);
    writeRawChoice(out, kDepths);
    out.i32(s.depth);
    out.u16(static_cast<std::uint16_t>(width > 0 ? width - 1 : -width));
    out.u16(static_cast<std::uint16_t>(height - 1));
    out.u8(4); // raw origin
    out.i32(s.bounds.left);
    out.i32(s.bounds.top);

    if (s.composite == standardComposite(s.imageMode)) {
        out.u8(0);
    } else {
        if (s.composite.size() > 8) {
            throw std::invalid_argument("encodeScenario: more than 8 composite nodes");
        }
        out.u8(static_cast<std::uint8_t>(s.composite.size() + 1));
        for (std::size_t i = 0; i < s.composite.size(); ++i) {
            const NodeChoice& node = s.composite[i];
            if (node.patternId != 16 + static_cast<int>(i)) {
                throw std::invalid_argument("encodeScenario: composite node with a pattern id decoding cannot give");
            }
            if (node.fill.size() > 16) {
                throw std::invalid_argument("encodeScenario: a node fill longer than 16 bytes");
            }
            out.u8(static_cast<std::uint8_t>(kNodeTypes.size() | (node.hasPort ? 0 : 0x80) | (node.fill.empty() ? 0 : 0x40)));
            out.i16(node.type);
            if (!node.fill.empty()) {
                out.u8(static_cast<std::uint8_t>(node.fill.size() - 1));
                out.bytes(node.fill);
            }
        }
    }

    std::uint8_t icc = static_cast<std::uint8_t>(s.icc.bytes);
    const bool pointerBit = s.icc.bytes == IccChoice::Bytes::None ? !s.icc.nullPointer : s.icc.nullPointer;
    icc |= pointerBit ? 0x04 : 0;
    icc |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.icc.size) << 3);
    icc |= s.icc.headerFirst ? 0x40 : 0;
    out.u8(icc);
    if (s.icc.size == IccChoice::Size::Fraction) {
        out.u8(static_cast<std::uint8_t>(s.icc.sizeParameter));
    } else if (s.icc.size == IccChoice::Size::Raw) {
        out.i32(s.icc.sizeParameter);
    }
    if (s.icc.bytes == IccChoice::Bytes::Garbage) {
        writeShortText(out, s.icc.garbage);
    }

    out.u8(2); // raw region, unused by keys that are not natural
    for (const std::size_t key : {kLeft, kTop, kRight, kBottom}) {
        out.i32(s.keys[key].kind == KeyChoice::Kind::Integer ? s.keys[key].integer : 0);
    }
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const KeyChoice& option = s.keys[key];
        switch (option.kind) {
        case KeyChoice::Kind::Absent: out.u8(1); break;
        case KeyChoice::Kind::Boolean: out.u8(2); out.u8(option.boolean); break;
        case KeyChoice::Kind::Integer: out.u8(3); out.i32(option.integer); break;
        case KeyChoice::Kind::String:
            out.u8(4);
            if (key == kOutputDirectory) {
                writeDirectorySuffix(out, option.text);
            } else {
                writeShortText(out, option.text);
            }
            break;
        }
    }

    const std::size_t faults =
        s.descriptorFaults.size() + s.readFaults.size() + s.convertFaults.size() + s.failCalls.size();
    if (faults > 7) {
        throw std::invalid_argument("encodeScenario: more than 7 faults");
    }
    out.u8(static_cast<std::uint8_t>(faults));
    for (const DescriptorFaultChoice& fault : s.descriptorFaults) {
        out.u8(0);
        out.u8(operationIndex(fault.operation));
        out.u8(static_cast<std::uint8_t>(fault.key ? *fault.key + 1 : 0));
        out.u8(static_cast<std::uint8_t>(fault.nth));
        writeRawChoice(out, kShortCodes);
        out.i16(fault.result);
        std::uint8_t flagsOfFault = fault.storeNothing ? 0x01 : 0;
        flagsOfFault |= fault.storeValue ? 0x02 : 0;
        flagsOfFault |= fault.storeValue && fault.storeValueRelative ? 0x04 : 0;
        flagsOfFault |= fault.deliverSuffix ? 0x08 : 0;
        flagsOfFault |= fault.deliverNulFirst ? 0x10 : 0;
        out.u8(flagsOfFault);
        if (fault.storeValue) {
            if (fault.storeValueRelative) {
                out.i16(static_cast<std::int16_t>(*fault.storeValue));
            } else {
                writeRawChoice(out, kStoredValues);
                out.i32(static_cast<std::int32_t>(*fault.storeValue));
            }
        }
        if (fault.deliverSuffix) {
            writeDirectorySuffix(out, *fault.deliverSuffix);
        }
    }
    for (const ReadFaultChoice& fault : s.readFaults) {
        out.u8(1);
        std::uint8_t flagsOfFault = fault.nth ? 0x01 : 0;
        flagsOfFault |= fault.channel ? 0x02 : 0;
        flagsOfFault |= fault.onlyRows ? 0x04 : 0;
        flagsOfFault |= fault.onlyRect ? 0x08 : 0;
        out.u8(flagsOfFault);
        if (fault.nth) {
            out.u8(static_cast<std::uint8_t>(*fault.nth - 1));
        }
        if (fault.channel) {
            const simhost::ChannelRef& channel = *fault.channel;
            out.u8(static_cast<std::uint8_t>(channel.role == simhost::ChannelRole::Composite ? channel.index
                                             : channel.role == simhost::ChannelRole::Transparency ? 8
                                                                                                   : 9));
        }
        writeRawChoice(out, kShortCodes);
        out.i16(fault.result);
        if (fault.onlyRows) {
            out.u8(static_cast<std::uint8_t>(small(*fault.onlyRows)));
        }
        if (fault.onlyRect) {
            for (const std::int32_t value :
                 {fault.onlyRect->top, fault.onlyRect->left, fault.onlyRect->bottom, fault.onlyRect->right}) {
                out.u8(static_cast<std::uint8_t>(small(value)));
            }
        }
    }
    for (const ConvertFaultChoice& fault : s.convertFaults) {
        out.u8(2);
        out.u8(static_cast<std::uint8_t>(fault.nth));
        writeRawChoice(out, kLongCodes);
        out.i32(fault.result);
    }
    for (const FailCallChoice& fault : s.failCalls) {
        out.u8(3);
        out.u8(static_cast<std::uint8_t>((fault.nth - 1) * kOperationCount + static_cast<int>(fault.operation)));
        writeRawChoice(out, kLongCodes);
        out.i32(fault.code);
    }

    if (hostSection) {
        std::uint8_t host = s.descriptorSuiteRefusal ? 0x01 : 0;
        host |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.colorOffer) << 1);
        host |= 0x08; // the record's shape follows
        host |= s.icmFault ? 0x10 : 0;
        host |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.srgb) << 5);
        host |= s.selector != 1 ? 0x80 : 0;
        out.u8(host);
        if (s.descriptorSuiteRefusal) {
            writeRawChoice(out, kLongCodes);
            out.i32(*s.descriptorSuiteRefusal);
        }
        if (s.colorOffer == ColorOfferChoice::Refused) {
            writeRawChoice(out, kLongCodes);
            out.i32(s.colorSuiteRefusal);
        }
        std::uint8_t shape = s.shape.errorString ? 0 : 0x01;
        shape |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.shape.descriptorParameters) << 1);
        shape |= s.shape.documentInfo ? 0 : 0x08;
        shape |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.shape.channelPortProcs) << 4);
        shape |= s.shape.sSPBasic ? 0 : 0x40;
        out.u8(shape);
        if (s.icmFault) {
            out.u8(static_cast<std::uint8_t>(s.icmFault->operation));
            out.u8(static_cast<std::uint8_t>(s.icmFault->occurrence - 1));
        }
        if (s.selector != 1) {
            writeRawChoice(out, kOtherSelectors);
            out.i16(s.selector);
        }
    }
    return out.result();
}

} // namespace fuzzcheck
