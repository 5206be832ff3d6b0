/*
 * Turns a string of bytes into a Scenario and a Scenario back into such bytes. The parts follow
 * one another without separators: a flags byte, the document, the region, the request keys, the
 * faults and, when the flags byte says so, the host section. One reader or writer is handed
 * through all the helpers, so each read must consume exactly what the matching write produces, or
 * everything after it shifts. Decoding folds numbers into range with modulo and clamping, while
 * encoding throws std::invalid_argument where one of its checks finds a value that the layout
 * cannot hold.
 */
#include "fuzz/start_call/ScenarioBytes.h"

#include <algorithm>
#include <stdexcept>

#include "fuzz/start_call/FuzzBytes.h"

// Each part of the layout is read by a decodeX and written by the encodeX
// beside it. The encoder always takes the raw entry of a table and the raw
// form of a choice, so that any value a seed needs can be written.

namespace fuzzcheck {

namespace {

using namespace layout;
using simhost::Operation;

// Saturates instead of wrapping: callers add and subtract in 64 bits, and a result past either
// 32-bit limit becomes that limit.
std::int32_t clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kInt32Min, kInt32Max));
}

// Ends the encoding with an exception, so that no caller gets bytes that would decode to a
// different scenario than the one it passed.
[[noreturn]] void unencodable(const char* what) {
    throw std::invalid_argument(std::string("encodeScenario: ") + what);
}

// --- the forms ----------------------------------------------------------------------

template <typename T, std::size_t N, typename Raw>
T pick(FuzzBytesReader& in, const std::array<T, N>& table, Raw raw) {
    // One byte chooses among the N entries and the raw form. With a table of three entries, 0 to 2
    // take an entry, 3 takes the raw form and 4 wraps round to the first entry. The raw value is
    // read only when it is chosen, so the number of bytes consumed depends on this byte.
    const std::size_t choice = in.u8() % (N + 1);
    return choice < N ? table[choice] : static_cast<T>(raw());
}

template <typename T, std::size_t N>
void writeRawPick(FuzzBytesWriter& out, const std::array<T, N>&) {
    // N modulo N + 1 is N, which pick takes as the raw form. The caller must write the value
    // itself straight after this, in the width that the matching raw reader expects.
    out.u8(static_cast<std::uint8_t>(N));
}

std::int16_t shortCode(FuzzBytesReader& in) {
    return pick(in, kShortCodes, [&] { return in.i16(); });
}

void writeShortCode(FuzzBytesWriter& out, std::int16_t code) {
    writeRawPick(out, kShortCodes);
    out.i16(code);
}

std::int32_t longCode(FuzzBytesReader& in) {
    return pick(in, kLongCodes, [&] { return in.i32(); });
}

void writeLongCode(FuzzBytesWriter& out, std::int32_t code) {
    writeRawPick(out, kLongCodes);
    out.i32(code);
}

// A result for an operation that must fail: not 0, and not 0 in 16 bits.
std::int32_t failureCode(FuzzBytesReader& in) {
    // The 16-bit test matters for codes such as 65536, which is not 0 but has 16 low bits of 0 and
    // would look like success once narrowed. Such a code becomes -1, as 0 does.
    const std::int32_t code = longCode(in);
    return code == 0 || static_cast<std::int16_t>(code) == 0 ? -1 : code;
}

std::string directorySuffix(FuzzBytesReader& in) {
    // The suffix has three parts in a fixed order: a segment from the table, a counted run of
    // chosen bytes, and a run of one repeated filler byte.
    std::string suffix = kDirectorySegments[in.u8() % kDirectorySegments.size()];
    suffix += in.bytes(in.u16());
    const std::uint8_t filler = in.u8();
    // A filler byte of 0 means no filler, and then no count follows. Otherwise the count is below
    // kMaxFiller and may itself be 0.
    if (filler != 0) {
        suffix.append(in.u16() % kMaxFiller, static_cast<char>(filler));
    }
    return suffix;
}

// The whole suffix as chosen bytes after the empty segment, without filler.
void writeDirectorySuffix(FuzzBytesWriter& out, const std::string& suffix) {
    // The length field has 16 bits; a longer suffix would have its length cut by the cast below,
    // and the rest would be read as later fields.
    if (suffix.size() > 0xFFFF) {
        unencodable("directory suffix longer than 65535 bytes");
    }
    // The suffix "ab" is written as segment 0, length 2, the two bytes and filler 0, and
    // directorySuffix reads back exactly these parts.
    out.u8(0);
    out.u16(static_cast<std::uint16_t>(suffix.size()));
    out.bytes(suffix);
    out.u8(0);
}

// The length is one byte, so the text is at most 255 bytes long; writeShortText enforces the same
// limit.
std::string shortText(FuzzBytesReader& in) {
    return in.bytes(in.u8());
}

void writeShortText(FuzzBytesWriter& out, const std::string& text) {
    if (text.size() > 0xFF) {
        unencodable("string longer than 255 bytes");
    }
    out.u8(static_cast<std::uint8_t>(text.size()));
    out.bytes(text);
}

std::int32_t small(FuzzBytesReader& in) {
    // The byte is taken as signed: 0x7F gives 127, 0x80 gives -128 and 0xFF gives -1.
    return std::int32_t{static_cast<std::int8_t>(in.u8())};
}

void writeSmall(FuzzBytesWriter& out, std::int32_t value) {
    // Without this check the cast would change the value without notice: 200 would come back from
    // small as -56.
    if (value < -128 || value > 127) {
        unencodable("read-fault value outside -128 to 127");
    }
    out.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
}

// --- the document -------------------------------------------------------------------

struct Extent {
    // Held in 64 bits, because the distance between two 32-bit edges can exceed 32 bits.
    std::int64_t width;
    std::int64_t height;
};

Extent encodableExtent(const VRect& bounds) {
    const Extent extent{std::int64_t{bounds.right} - bounds.left, std::int64_t{bounds.bottom} - bounds.top};
    // These are the ranges that decodeBounds can produce: a height of 1 to 256, and a width of 1
    // to 256 or, for bounds without pixels, of 0 down to -255.
    if (extent.width < -255 || extent.width > 256 || extent.height < 1 || extent.height > 256) {
        unencodable("document dimensions out of range");
    }
    return extent;
}

void decodeComposite(FuzzBytesReader& in, Scenario& s) {
    // The byte stands for one more than the number of nodes, because 0 is taken by the standard
    // list: 1 gives an empty list, 4 gives three nodes and 9 gives eight.
    const std::size_t nodes = in.u8() % 10;
    if (nodes == 0) {
        // Needs the image mode, so decodeDocument must have set it before this call.
        s.composite = standardComposite(s.imageMode);
        return;
    }
    for (std::size_t i = 0; i + 1 < nodes; ++i) {
        const std::uint8_t node = in.u8();
        // A choice equal to the table's size means that the type follows as a raw 16-bit value.
        // That value comes before any fill, and encodeComposite writes them in the same order.
        const std::size_t choice = kNodeTypeChoice.of(node) % (kNodeTypes.size() + 1);
        const std::int16_t type = choice < kNodeTypes.size() ? kNodeTypes[choice] : in.i16();
        // The pattern id comes from the position in the list and is not in the bytes, so nodes of
        // the same type still get different patterns.
        NodeChoice option{type, (node & kNodePortless) == 0, kFirstNodePatternId + static_cast<int>(i), {}};
        if ((node & kNodeFill) != 0) {
            // The length is 1 to kMaxFillBytes, never 0, because an empty fill means that the
            // samples come from the pattern.
            option.fill = in.bytes(1 + in.u8() % kMaxFillBytes); // edge values a pattern seldom gives
        }
        s.composite.push_back(std::move(option));
    }
}

void encodeComposite(FuzzBytesWriter& out, const Scenario& s) {
    // The comparison covers pattern ids and ports too, so a list with the standard types but one
    // node without a port is written out node by node.
    if (s.composite == standardComposite(s.imageMode)) {
        out.u8(0);
        return;
    }
    if (s.composite.size() > 8) {
        unencodable("more than 8 composite nodes");
    }
    out.u8(static_cast<std::uint8_t>(s.composite.size() + 1));
    for (std::size_t i = 0; i < s.composite.size(); ++i) {
        const NodeChoice& node = s.composite[i];
        // The id has no place in the bytes. A node whose id does not match its position would
        // silently get another one when decoded, so it is refused.
        if (node.patternId != kFirstNodePatternId + static_cast<int>(i)) {
            unencodable("composite node with a pattern id decoding cannot give");
        }
        if (node.fill.size() > kMaxFillBytes) {
            unencodable("a node fill longer than 16 bytes");
        }
        std::uint8_t flags = kNodeTypeChoice.with(kNodeTypes.size()); // the raw type
        flags |= node.hasPort ? 0 : kNodePortless;
        flags |= node.fill.empty() ? 0 : kNodeFill;
        out.u8(flags);
        out.i16(node.type);
        if (!node.fill.empty()) {
            // Stores the length less one, as decoding adds one: a fill of 16 bytes is written as
            // 15. The test above keeps an empty fill from reaching this subtraction.
            out.u8(static_cast<std::uint8_t>(node.fill.size() - 1));
            out.bytes(node.fill);
        }
    }
}

// Without bytes the usual pointer is null, with bytes it is not.
bool oddPointer(const IccChoice& icc) {
    return icc.bytes == IccChoice::Bytes::None ? !icc.nullPointer : icc.nullPointer;
}

void decodeProfile(FuzzBytesReader& in, IccChoice& icc) {
    const std::uint8_t flags = in.u8();
    icc.bytes = static_cast<IccChoice::Bytes>(kProfileBytes.of(flags));
    const bool odd = (flags & kProfileOddPointer) != 0;
    // The flag says that the pointer differs from what the bytes suggest. Without bytes it makes
    // the pointer non-null, with bytes it makes it null; oddPointer computes the flag back from
    // the two fields.
    icc.nullPointer = icc.bytes == IccChoice::Bytes::None ? !odd : odd;
    // The field is used as an index without a modulo, so kProfileSizes needs an entry for every
    // value that the field can hold.
    icc.size = kProfileSizes[kProfileSize.of(flags)];
    icc.headerFirst = (flags & kProfileHeaderFirst) != 0;
    // Only these two sizes carry a parameter, one byte for Fraction and four for Raw. For the
    // others nothing is read and the parameter keeps its default of 0.
    if (icc.size == IccChoice::Size::Fraction) {
        icc.sizeParameter = in.u8();
    } else if (icc.size == IccChoice::Size::Raw) {
        icc.sizeParameter = in.i32();
    }
    if (icc.bytes == IccChoice::Bytes::Garbage) {
        icc.garbage = shortText(in);
    }
}

void encodeProfile(FuzzBytesWriter& out, const IccChoice& icc) {
    std::uint8_t flags = kProfileBytes.with(icc.bytes);
    flags |= oddPointer(icc) ? kProfileOddPointer : 0;
    flags |= kProfileSize.with(icc.size); // the first entries of kProfileSizes are the sizes in order
    flags |= icc.headerFirst ? kProfileHeaderFirst : 0;
    out.u8(flags);
    // The parameter comes before the garbage text, in the widths that decodeProfile reads.
    if (icc.size == IccChoice::Size::Fraction) {
        out.u8(static_cast<std::uint8_t>(icc.sizeParameter));
    } else if (icc.size == IccChoice::Size::Raw) {
        out.i32(icc.sizeParameter);
    }
    if (icc.bytes == IccChoice::Bytes::Garbage) {
        writeShortText(out, icc.garbage);
    }
}

VRect decodeBounds(FuzzBytesReader& in, std::uint8_t flags) {
    const bool large = (flags & kDocumentLargeDimensions) != 0;
    // Gives 1 to 256 from two bytes when the flag is set and 1 to 64 from one byte otherwise, so
    // the flag also decides how many bytes the two dimensions take.
    const auto dimension = [&] { return large ? 1 + std::int64_t{in.u16() % 256} : 1 + std::int64_t{in.u8() % 64}; };
    std::int64_t width = dimension();
    std::int64_t height = dimension();
    if ((flags & kDocumentNoPixels) != 0) {
        width = 1 - width; // 0 down to -255: bounds without pixels
    }
    // Limits the area by lowering the height and leaving the width alone. The first test keeps a
    // width of 0 out of the division; bounds without pixels need no limit.
    if (width > 0 && height > kMaxDocumentPixels / width) {
        height = kMaxDocumentPixels / width;
    }
    std::int64_t left = 0;
    std::int64_t top = 0;
    // clang-format off
    switch (in.u8() % kOrigins) {
    case kOriginZero: break;
    // Left is read before top in separate statements, which fixes the order of the two bytes.
    case kOriginSmall: left = in.u8(); top = in.u8(); break;
    // Starting from -1 keeps both coordinates below zero: the bytes 0 and 255 give -1 and -256.
    case kOriginNegative: left = -1 - std::int64_t{in.u8()}; top = -1 - std::int64_t{in.u8()}; break;
    // For a positive width the right edge lands exactly on kInt32Max, while the top edge lies on
    // the lower limit.
    case kOriginAtTheLimits: left = kInt32Max - width; top = kInt32Min; break;
    case kOriginRaw: left = in.i32(); top = in.i32(); break;
    }
    // clang-format on
    VRect bounds{};
    // Left and top are clamped first and the far edges are measured from the clamped values. A raw
    // left of kInt32Max - 2 with a width of 10 gives a right edge of kInt32Max, so only a width of
    // 2 remains.
    bounds.left = clamp32(left);
    bounds.top = clamp32(top);
    bounds.right = clamp32(std::int64_t{bounds.left} + width);
    bounds.bottom = clamp32(std::int64_t{bounds.top} + height);
    return bounds;
}

// Large dimensions, so that up to 256 can be written; a raw origin.
void encodeBounds(FuzzBytesWriter& out, const VRect& bounds, const Extent& extent) {
    // The reverse of the two steps in decodeBounds. A width of 10 is written as 9; a width of -5
    // is written as 5, read as 6 and turned by 1 - 6 into -5 again. The sign itself travels as
    // kDocumentNoPixels in the flags byte.
    out.u16(static_cast<std::uint16_t>(extent.width > 0 ? extent.width - 1 : -extent.width));
    out.u16(static_cast<std::uint16_t>(extent.height - 1));
    out.u8(kOriginRaw);
    out.i32(bounds.left);
    out.i32(bounds.top);
}

void decodeDocument(FuzzBytesReader& in, std::uint8_t flags, Scenario& s) {
    s.compositeNull = (flags & kDocumentNoComposite) != 0;
    // The presence flags have opposite senses: a set bit adds the transparency but removes the
    // selection. A flags byte of 0 therefore gives a selection with a port and no transparency.
    s.transparency =
        OptionalNodeChoice{(flags & kDocumentTransparency) != 0, (flags & kDocumentTransparencyPortless) == 0};
    s.selection = OptionalNodeChoice{(flags & kDocumentNoSelection) == 0, (flags & kDocumentSelectionPortless) == 0};
    // The order from here on is the layout itself and must match encodeDocument. The mode also has
    // to come before the composite, whose standard list depends on it.
    s.imageMode = pick(in, kModes, [&] { return in.i32(); });
    s.depth = pick(in, kDepths, [&] { return in.i32(); });
    s.bounds = decodeBounds(in, flags);
    decodeComposite(in, s);
    decodeProfile(in, s.icc);
}

// The document byte without kDocumentHostSection.
std::uint8_t documentFlags(const Scenario& s, const Extent& extent) {
    // Set for small documents as well, because encodeBounds writes both dimensions in two bytes
    // and decodeBounds reads two only with this flag.
    std::uint8_t flags = kDocumentLargeDimensions;
    flags |= s.compositeNull ? kDocumentNoComposite : 0;
    flags |= s.transparency.present ? kDocumentTransparency : 0;
    flags |= s.transparency.hasPort ? 0 : kDocumentTransparencyPortless;
    flags |= s.selection.present ? 0 : kDocumentNoSelection;
    flags |= s.selection.hasPort ? 0 : kDocumentSelectionPortless;
    flags |= extent.width <= 0 ? kDocumentNoPixels : 0;
    return flags;
}

void encodeDocument(FuzzBytesWriter& out, const Scenario& s, const Extent& extent) {
    // The flags byte is not written here; encodeScenario must have put it out already.
    writeRawPick(out, kModes);
    out.i32(s.imageMode);
    writeRawPick(out, kDepths);
    out.i32(s.depth);
    encodeBounds(out, s.bounds, extent);
    encodeComposite(out, s);
    encodeProfile(out, s.icc);
}

// --- the region and the request keys ------------------------------------------------

using Edges = std::array<std::int32_t, 4>; // left, top, right, bottom

Edges decodeRegion(FuzzBytesReader& in, const VRect& b) {
    Edges edges{};
    switch (in.u8() % kRegions) {
    case kRegionBounds: edges = {b.left, b.top, b.right, b.bottom}; break;
    case kRegionInset: {
        // The declarators of one declaration are evaluated from left to right, so the four bytes
        // are taken as left, top, right, bottom. Each edge moves inwards by 0 to 15.
        const std::int64_t dl = in.u8() % 16, dt = in.u8() % 16, dr = in.u8() % 16, db = in.u8() % 16;
        // Nothing keeps the edges in order: on a document one pixel wide from 0 to 1, insets of 3
        // on both sides give a left edge of 3 and a right edge of -2.
        edges = {clamp32(b.left + dl), clamp32(b.top + dt), clamp32(b.right - dr), clamp32(b.bottom - db)};
        break;
    }
    case kRegionRaw: {
        const std::int32_t l = in.i32(), t = in.i32(), r = in.i32(), bottom = in.i32();
        edges = {l, t, r, bottom};
        break;
    }
    case kRegionMoved: {
        // Signed distances of -128 to 127, added to every edge alike, so a positive one moves the
        // right edge outwards but the left edge inwards.
        const std::int64_t dl = small(in), dt = small(in), dr = small(in), db = small(in);
        edges = {clamp32(b.left + dl), clamp32(b.top + dt), clamp32(b.right + dr), clamp32(b.bottom + db)};
        break;
    }
    }
    return edges;
}

// Raw: the integer edge keys' values, 0 for the others, which never take it.
void encodeRegion(FuzzBytesWriter& out, const Scenario& s) {
    // encodeKeys writes an integer key with its own value, so these four numbers take effect only
    // if the form byte of an edge key is changed to kKeyNatural.
    out.u8(kRegionRaw);
    for (const std::size_t key : {kLeft, kTop, kRight, kBottom}) {
        out.i32(s.keys[key].kind == KeyChoice::Kind::Integer ? s.keys[key].integer : 0);
    }
}

void decodeKeys(FuzzBytesReader& in, const Edges& region, Scenario& s) {
    // All the keys are present in the bytes, in the order of KeyIndex; an absent key still takes
    // its form byte.
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        KeyChoice& option = s.keys[key];
        switch (in.u8() % kKeyForms) {
        case kKeyNatural:
            // The natural form gives the kind that suits the key, while the forms below can give
            // any key a value of any kind, such as a string for an edge.
            if (key == kSavedState || key == kIncludeSelection) {
                option = KeyChoice{KeyChoice::Kind::Boolean, in.u8(), 0, {}};
            } else if (key == kOutputDirectory) {
                option = KeyChoice{KeyChoice::Kind::String, 0, 0, directorySuffix(in)};
            } else {
                // Only the four edge keys get here. The subtraction needs them to be consecutive
                // and in the order of Edges: kTop is 3 and takes region[1].
                option = KeyChoice{KeyChoice::Kind::Integer, 0, region[key - kLeft], {}};
            }
            break;
        case kKeyAbsent: option = KeyChoice{}; break;
        case kKeyBoolean: option = KeyChoice{KeyChoice::Kind::Boolean, in.u8(), 0, {}}; break;
        case kKeyInteger: option = KeyChoice{KeyChoice::Kind::Integer, 0, in.i32(), {}}; break;
        case kKeyString:
            option =
                KeyChoice{KeyChoice::Kind::String, 0, 0, key == kOutputDirectory ? directorySuffix(in) : shortText(in)};
            break;
        }
    }
}

void encodeKeys(FuzzBytesWriter& out, const Scenario& s) {
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const KeyChoice& option = s.keys[key];
        // clang-format off
        switch (option.kind) {
        // The natural form is never written, as each kind has an explicit form that holds its
        // value without help from the region.
        case KeyChoice::Kind::Absent: out.u8(kKeyAbsent); break;
        case KeyChoice::Kind::Boolean: out.u8(kKeyBoolean); out.u8(option.boolean); break;
        case KeyChoice::Kind::Integer: out.u8(kKeyInteger); out.i32(option.integer); break;
        case KeyChoice::Kind::String:
            out.u8(kKeyString);
            if (key == kOutputDirectory) {
                writeDirectorySuffix(out, option.text);
            } else {
                writeShortText(out, option.text);
            }
            break;
        }
        // clang-format on
    }
}

// --- the faults ---------------------------------------------------------------------

DescriptorFaultChoice decodeDescriptorFault(FuzzBytesReader& in) {
    DescriptorFaultChoice fault;
    fault.operation = kDescriptorOperations[in.u8() % kDescriptorOperations.size()];
    // 0 leaves the key unset, and 1 to kKeyCount stand for the indices from 0, so a byte of 3
    // means index 2, kLeft.
    const std::size_t key = in.u8() % (kKeyCount + 1);
    if (key != 0) {
        fault.key = key - 1;
    }
    fault.nth = in.u8() % 4;
    fault.result = shortCode(in);
    const std::uint8_t flags = in.u8();
    fault.storeNothing = (flags & kDescriptorFaultStoreNothing) != 0;
    if ((flags & kDescriptorFaultStoreValue) != 0) {
        // The relative flag counts only together with a stored value. It also selects the width: a
        // relative value is a plain 16-bit offset, an absolute one goes through the table or its
        // raw 32-bit form.
        fault.storeValueRelative = (flags & kDescriptorFaultStoreRelative) != 0;
        fault.storeValue =
            fault.storeValueRelative ? std::int64_t{in.i16()} : pick(in, kStoredValues, [&] { return in.i32(); });
    }
    if ((flags & kDescriptorFaultDeliverText) != 0) {
        fault.deliverSuffix = directorySuffix(in);
    }
    fault.deliverNulFirst = (flags & kDescriptorFaultNulFirst) != 0;
    // A readable descriptor is what a zero result promises; the host
    // never breaks that promise here. A GetString that writes nothing
    // leaves the zeroed buffer: an empty text, which the module refuses.
    if (fault.result == 0 && fault.operation == Operation::HandleToDescriptor) {
        // Changed after all the fields have been read, so the rule does not affect which bytes the
        // fault takes up.
        fault.storeNothing = false;
    }
    return fault;
}

void encodeDescriptorFault(FuzzBytesWriter& out, const DescriptorFaultChoice& fault) {
    const auto operation = std::find(kDescriptorOperations.begin(), kDescriptorOperations.end(), fault.operation);
    if (operation == kDescriptorOperations.end()) {
        unencodable("not a descriptor operation");
    }
    // The kind byte is written here but read by decodeFaults, which needs it to choose the
    // decoder.
    out.u8(kFaultDescriptor);
    out.u8(static_cast<std::uint8_t>(operation - kDescriptorOperations.begin()));
    // Shifted up by one to leave 0 for an unset key.
    out.u8(static_cast<std::uint8_t>(fault.key ? *fault.key + 1 : 0));
    out.u8(static_cast<std::uint8_t>(fault.nth));
    writeShortCode(out, fault.result);
    std::uint8_t flags = fault.storeNothing ? kDescriptorFaultStoreNothing : 0;
    flags |= fault.storeValue ? kDescriptorFaultStoreValue : 0;
    // Written only with a stored value, since decoding ignores the relative flag without one.
    flags |= fault.storeValue && fault.storeValueRelative ? kDescriptorFaultStoreRelative : 0;
    flags |= fault.deliverSuffix ? kDescriptorFaultDeliverText : 0;
    flags |= fault.deliverNulFirst ? kDescriptorFaultNulFirst : 0;
    out.u8(flags);
    if (fault.storeValue) {
        if (fault.storeValueRelative) {
            out.i16(static_cast<std::int16_t>(*fault.storeValue));
        } else {
            writeRawPick(out, kStoredValues);
            out.i32(static_cast<std::int32_t>(*fault.storeValue));
        }
    }
    if (fault.deliverSuffix) {
        writeDirectorySuffix(out, *fault.deliverSuffix);
    }
}

ReadFaultChoice decodeReadFault(FuzzBytesReader& in) {
    ReadFaultChoice fault;
    const std::uint8_t flags = in.u8();
    if ((flags & kReadFaultNth) != 0) {
        // Counts from 1 to 8, so encodeReadFault writes the number less one.
        fault.nth = 1 + in.u8() % 8;
    }
    if ((flags & kReadFaultChannel) != 0) {
        const std::size_t channel = in.u8() % kReadFaultChannels;
        // Numbers below kReadFaultTransparency are composite indices, that number itself is the
        // transparency, and what remains is the selection.
        fault.channel = channel < kReadFaultTransparency    ? simhost::ChannelRef::composite(channel)
                        : channel == kReadFaultTransparency ? simhost::ChannelRef::transparency()
                                                            : simhost::ChannelRef::selection();
    }
    // The result stands between the optional selectors and the optional limits; encodeReadFault
    // keeps the same order.
    fault.result = shortCode(in);
    if ((flags & kReadFaultOnlyRows) != 0) {
        fault.onlyRows = small(in);
    }
    if ((flags & kReadFaultOnlyRect) != 0) {
        VRect rect{};
        // The order is top, left, bottom, right, unlike the left, top, right, bottom of the
        // region.
        rect.top = small(in);
        rect.left = small(in);
        rect.bottom = small(in);
        rect.right = small(in);
        fault.onlyRect = rect;
    }
    return fault;
}

std::uint8_t channelByte(const simhost::ChannelRef& channel) {
    switch (channel.role) {
    // The index must be below kReadFaultTransparency, or decodeReadFault would take the byte for
    // another channel.
    case simhost::ChannelRole::Composite: return static_cast<std::uint8_t>(channel.index);
    case simhost::ChannelRole::Transparency: return kReadFaultTransparency;
    case simhost::ChannelRole::Selection: break;
    }
    return kReadFaultSelection;
}

void encodeReadFault(FuzzBytesWriter& out, const ReadFaultChoice& fault) {
    out.u8(kFaultRead);
    // The flags go out before the values, because decoding learns from them which of the optional
    // values follow.
    std::uint8_t flags = fault.nth ? kReadFaultNth : 0;
    flags |= fault.channel ? kReadFaultChannel : 0;
    flags |= fault.onlyRows ? kReadFaultOnlyRows : 0;
    flags |= fault.onlyRect ? kReadFaultOnlyRect : 0;
    out.u8(flags);
    if (fault.nth) {
        out.u8(static_cast<std::uint8_t>(*fault.nth - 1));
    }
    if (fault.channel) {
        out.u8(channelByte(*fault.channel));
    }
    writeShortCode(out, fault.result);
    if (fault.onlyRows) {
        writeSmall(out, *fault.onlyRows);
    }
    if (fault.onlyRect) {
        for (const std::int32_t value :
             {fault.onlyRect->top, fault.onlyRect->left, fault.onlyRect->bottom, fault.onlyRect->right}) {
            writeSmall(out, value);
        }
    }
}

ConvertFaultChoice decodeConvertFault(FuzzBytesReader& in) {
    ConvertFaultChoice fault;
    // Gives 0, 1 or 2, where 0 stands for every call; the number is therefore stored as it is, not
    // less one as in a read fault.
    fault.nth = in.u8() % 3;
    fault.result = longCode(in);
    return fault;
}

void encodeConvertFault(FuzzBytesWriter& out, const ConvertFaultChoice& fault) {
    out.u8(kFaultConvert);
    out.u8(static_cast<std::uint8_t>(fault.nth));
    writeLongCode(out, fault.result);
}

// One byte: the operation and, above it, which of its calls (1 to 8).
FailCallChoice decodeFailCall(FuzzBytesReader& in) {
    FailCallChoice fault;
    const std::uint8_t which = in.u8();
    // The remainder gives the operation and the quotient the call: 2 * kOperationCount + 3 means
    // the third call of operation 3.
    fault.operation = static_cast<Operation>(which % kOperationCount);
    fault.nth = 1 + (which / kOperationCount) % 8;
    fault.code = failureCode(in);
    return fault;
}

void encodeFailCall(FuzzBytesWriter& out, const FailCallChoice& fault) {
    out.u8(kFaultCall);
    // The reverse of the split in decodeFailCall, with the call counted from 0. The combined
    // number has to fit into the one byte.
    out.u8(static_cast<std::uint8_t>((fault.nth - 1) * kOperationCount + static_cast<int>(fault.operation)));
    writeLongCode(out, fault.code);
}

void decodeFaults(FuzzBytesReader& in, Scenario& s) {
    // The count covers all kinds together and is 0 to kMaxFaults.
    const std::size_t count = in.u8() % (kMaxFaults + 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Kinds may alternate in the bytes. Each fault goes to the list of its kind, which keeps
        // the order within a kind but not between kinds.
        switch (in.u8() % kFaultKinds) {
        case kFaultDescriptor: s.descriptorFaults.push_back(decodeDescriptorFault(in)); break;
        case kFaultRead: s.readFaults.push_back(decodeReadFault(in)); break;
        case kFaultConvert: s.convertFaults.push_back(decodeConvertFault(in)); break;
        case kFaultCall: s.failCalls.push_back(decodeFailCall(in)); break;
        }
    }
}

// Grouped by kind, in the order in which decoding collects them.
void encodeFaults(FuzzBytesWriter& out, const Scenario& s) {
    const std::size_t count =
        s.descriptorFaults.size() + s.readFaults.size() + s.convertFaults.size() + s.failCalls.size();
    // A larger count would wrap in the modulo of decodeFaults, and the bytes of the remaining
    // faults would be read as the host section or be left over.
    if (count > kMaxFaults) {
        unencodable("more than 7 faults");
    }
    out.u8(static_cast<std::uint8_t>(count));
    for (const DescriptorFaultChoice& fault : s.descriptorFaults) {
        encodeDescriptorFault(out, fault);
    }
    for (const ReadFaultChoice& fault : s.readFaults) {
        encodeReadFault(out, fault);
    }
    for (const ConvertFaultChoice& fault : s.convertFaults) {
        encodeConvertFault(out, fault);
    }
    for (const FailCallChoice& fault : s.failCalls) {
        encodeFailCall(out, fault);
    }
}

// --- the host section ---------------------------------------------------------------

using Shape = simhost::RecordShape;

void decodeShape(FuzzBytesReader& in, Shape& shape) {
    const std::uint8_t flags = in.u8();
    shape.errorString = (flags & kShapeNoErrorString) == 0;
    // The modulo folds a field value of 3 back to 0, so the cast yields only the values 0 to 2.
    // The ports below are treated the same way.
    shape.descriptorParameters = static_cast<Shape::Parameters>(kShapeParameters.of(flags) % 3);
    shape.documentInfo = (flags & kShapeNoDocumentInfo) == 0;
    shape.channelPortProcs = static_cast<Shape::Ports>(kShapePorts.of(flags) % 3);
    shape.sSPBasic = (flags & kShapeNoBasicSuite) == 0;
}

void encodeShape(FuzzBytesWriter& out, const Shape& shape) {
    // The bits for the error string, the document information and the basic suite mark what is
    // missing, so they are set when the shape's member is false.
    std::uint8_t flags = shape.errorString ? 0 : kShapeNoErrorString;
    flags |= kShapeParameters.with(shape.descriptorParameters);
    flags |= shape.documentInfo ? 0 : kShapeNoDocumentInfo;
    flags |= kShapePorts.with(shape.channelPortProcs);
    flags |= shape.sSPBasic ? 0 : kShapeNoBasicSuite;
    out.u8(flags);
}

void decodeHost(FuzzBytesReader& in, Scenario& s) {
    const std::uint8_t flags = in.u8();
    // What follows the flags is optional, and its order is fixed: descriptor refusal, colour
    // refusal, shape, engine fault, selector. encodeHost must write the same sequence.
    if ((flags & kHostRefusesDescriptorSuite) != 0) {
        s.descriptorSuiteRefusal = failureCode(in);
    }
    s.colorOffer = static_cast<ColorOfferChoice>(kHostColorOffer.of(flags));
    // The refusal code is in the bytes only for this choice; otherwise the scenario keeps its
    // default code.
    if (s.colorOffer == ColorOfferChoice::Refused) {
        s.colorSuiteRefusal = failureCode(in);
    }
    if ((flags & kHostRecordShape) != 0) {
        decodeShape(in, s.shape);
    }
    if ((flags & kHostEngineFault) != 0) {
        IcmFaultChoice fault;
        fault.operation = static_cast<icm::substitute::Operation>(in.u8() % 6);
        // Gives the first, second or third occurrence, stored by encodeHost less one.
        fault.occurrence = 1 + in.u8() % 3;
        s.icmFault = fault;
    }
    s.srgb = static_cast<SrgbChoice>(kHostSrgb.of(flags));
    if ((flags & kHostOtherSelector) != 0) {
        s.selector = pick(in, kOtherSelectors, [&] { return in.i16(); });
    }
}

// Whether the scenario needs the host section: anything but the defaults.
bool needsHostSection(const Scenario& s) {
    // Has to cover whatever encodeHost writes: a scenario that differs from the defaults only in a
    // field not tested here would lose it. The colour refusal code needs no test, since it is
    // written only when the offer is Refused.
    return s.selector != 1 || s.descriptorSuiteRefusal || s.colorOffer != ColorOfferChoice::Available || s.icmFault ||
           s.srgb != SrgbChoice::System || !s.shape.errorString ||
           s.shape.descriptorParameters != Shape::Parameters::Present || !s.shape.documentInfo ||
           s.shape.channelPortProcs != Shape::Ports::Present || !s.shape.sSPBasic;
}

// Always with the record's shape.
void encodeHost(FuzzBytesWriter& out, const Scenario& s) {
    std::uint8_t flags = s.descriptorSuiteRefusal ? kHostRefusesDescriptorSuite : 0;
    flags |= kHostColorOffer.with(s.colorOffer);
    // Set even for the default shape, so the shape byte is written below without a condition.
    flags |= kHostRecordShape;
    flags |= s.icmFault ? kHostEngineFault : 0;
    flags |= kHostSrgb.with(s.srgb);
    flags |= s.selector != 1 ? kHostOtherSelector : 0;
    out.u8(flags);
    if (s.descriptorSuiteRefusal) {
        writeLongCode(out, *s.descriptorSuiteRefusal);
    }
    if (s.colorOffer == ColorOfferChoice::Refused) {
        writeLongCode(out, s.colorSuiteRefusal);
    }
    encodeShape(out, s.shape);
    if (s.icmFault) {
        out.u8(static_cast<std::uint8_t>(s.icmFault->operation));
        out.u8(static_cast<std::uint8_t>(s.icmFault->occurrence - 1));
    }
    if (s.selector != 1) {
        // The selector is written in raw form, which can hold values that are not in the table.
        writeRawPick(out, kOtherSelectors);
        out.i16(s.selector);
    }
}

} // namespace

Scenario decodeScenario(std::string_view bytes) {
    FuzzBytesReader in(bytes);
    Scenario s;
    const std::uint8_t flags = in.u8();
    decodeDocument(in, flags, s);
    // The region is an argument, so its bytes are read before decodeKeys starts on the keys. It is
    // measured from the bounds, which decodeDocument must have set.
    decodeKeys(in, decodeRegion(in, s.bounds), s);
    decodeFaults(in, s);
    // The bit comes from the very first byte, but the section it announces is the last one.
    // Without it the host keeps the defaults of Scenario.
    if ((flags & kDocumentHostSection) != 0) {
        decodeHost(in, s);
    }
    return s;
}

std::string encodeScenario(const Scenario& s) {
    FuzzBytesWriter out;
    // Checked before anything is written; the flags byte and the bounds both rely on an extent
    // within range.
    const Extent extent = encodableExtent(s.bounds);
    const bool hostSection = needsHostSection(s);
    // The host bit must agree with the condition at the end, as decoding reads the section exactly
    // when the bit is set.
    out.u8(static_cast<std::uint8_t>(documentFlags(s, extent) | (hostSection ? kDocumentHostSection : 0)));
    encodeDocument(out, s, extent);
    encodeRegion(out, s);
    encodeKeys(out, s);
    encodeFaults(out, s);
    if (hostSection) {
        encodeHost(out, s);
    }
    return out.result();
}

} // namespace fuzzcheck
