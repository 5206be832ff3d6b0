// The byte form of a Scenario: how the fuzzer's bytes become a start call.
//
// The input is read front to back, integers little-endian (FuzzBytes.h).
// Reading past its end gives zeros, and all zeros mean a small RGB document,
// the whole of it captured into the run directory, no faults. Any bytes give
// a scenario; the host's side of the contract is kept whatever they say
// (see Scenario.h).
//
// Forms used in the tables:
//   pick(T, kTable)  a byte c; when c % (N + 1) < N, the entry kTable[c % (N + 1)]
//                    of the table's N telling values; otherwise a raw T follows
//   text8            a u8 length, then that many bytes
//   suffix           a directory suffix: a u8 choosing from kDirectorySegments,
//                    a u16 length and that many bytes, a u8 filler byte and,
//                    when it is not 0, a u16 % kMaxFiller count of it
//   failure code     pick(i32, kLongCodes); 0, or 0 in 16 bits, becomes -1
//   [x]              x is there only when the flag or choice before says so
//
// The input, in order:
//   document byte        u8                kDocument* flags
//   image mode           pick(i32, kModes)
//   depth                pick(i32, kDepths)
//   width, height        u8 each           1 + value % 64; with kDocumentLargeDimensions two u16,
//                                          1 + value % 256. kDocumentNoPixels makes the width 1 - that
//                                          (0 to -255); the height is cut to kMaxDocumentPixels
//   origin               u8 % kOrigins     Origin, with what it reads
//   composite count      u8 % 10           0: the mode's standard list; n: n - 1 nodes follow
//     node               u8                kNode* flags, the type choice in kNodeTypeChoice
//                        [i16]             the raw type, for the last choice
//                        [u8, bytes]       kNodeFill: 1 + u8 % 16 bytes of samples
//   profile byte         u8                kProfile* flags and fields
//                        [u8 | i32]        Size::Fraction: the fraction; Size::Raw: the size field
//                        [text8]           Bytes::Garbage: the bytes
//   region               u8 % kRegions     Region, with what it reads: the values that the edge
//                                          keys of their natural kind take
//   7 keys               u8 % kKeyForms    KeyForm, with what it reads, in KeyIndex order
//   fault count          u8 % 8            up to kMaxFaults
//     fault              u8 % kFaultKinds  FaultKind, then that fault's fields (below)
//   host section         [...]             kDocumentHostSection: the host's fields (below)
//
// A descriptor fault:
//   operation            u8 % 7            kDescriptorOperations
//   key                  u8 % 8            0: any key; k: KeyIndex k - 1
//   nth                  u8 % 4            0: every call
//   result               pick(i16, kShortCodes)
//   flags                u8                kDescriptorFault* flags
//   stored value         [i16 | pick(i32, kStoredValues)]  relative to the true length, or not
//   delivered text       [suffix]
//
// A read fault:
//   flags                u8                kReadFault* flags
//   nth                  [u8]              1 + value % 8
//   channel              [u8 % 10]         0 to 7: composite node; 8: transparency; 9: selection
//   result               pick(i16, kShortCodes)
//   rows                 [i8]
//   rectangle            [4 x i8]          top, left, bottom, right
//
// A convert fault: nth u8 % 3 (0: every call), result pick(i32, kLongCodes).
// A failed call: one u8, the operation (value % kOperationCount) and, above
// it, which of its calls (1 + value / kOperationCount % 8); then a failure code.
//
// The host section:
//   host byte            u8                kHost* flags and fields
//   descriptor suite     [failure code]    kHostRefusesDescriptorSuite: AcquireSuite's result
//   colour suite         [failure code]    ColorOfferChoice::Refused: AcquireSuite's result
//   record shape         [u8]              kHostRecordShape: kShape* flags and fields
//   colour engine fault  [u8 % 6, u8]      kHostEngineFault: the operation, 1 + u8 % 3 the occurrence
//   selector             [pick(i16, kOtherSelectors)]  kHostOtherSelector
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/start_call/Scenario.h"

namespace fuzzcheck {

Scenario decodeScenario(std::string_view bytes);

// Bytes that decode to `scenario`, for writing seeds. Supports what the
// seeds need: dimensions up to 256, text up to 65,535 bytes, other strings
// up to 255 bytes, read-fault rows and rectangles within -128 to 127, and
// composite nodes with the pattern ids that decoding gives them.
std::string encodeScenario(const Scenario& scenario);

// The names of the layout above, for the decoder and the encoder.
namespace layout {

// A field of several bits within a byte.
struct BitField {
    int shift;
    std::uint8_t mask;
    [[nodiscard]] constexpr std::uint8_t of(std::uint8_t byte) const {
        return static_cast<std::uint8_t>((byte >> shift) & mask);
    }
    template <typename Value>
    [[nodiscard]] constexpr std::uint8_t with(Value value) const {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(value) << shift);
    }
};

// The document byte, the input's first.
inline constexpr std::uint8_t kDocumentLargeDimensions = 0x01; // width and height from a u16 each
inline constexpr std::uint8_t kDocumentNoComposite = 0x02;     // the composite list pointer is null
inline constexpr std::uint8_t kDocumentTransparency = 0x04;    // the merged transparency is there
inline constexpr std::uint8_t kDocumentTransparencyPortless = 0x08;
inline constexpr std::uint8_t kDocumentNoSelection = 0x10;
inline constexpr std::uint8_t kDocumentSelectionPortless = 0x20;
inline constexpr std::uint8_t kDocumentNoPixels = 0x40;    // the width 1 - w: bounds without pixels
inline constexpr std::uint8_t kDocumentHostSection = 0x80; // the host section ends the input

inline constexpr std::int64_t kMaxDocumentPixels = 40'000;

// Where the bounds start.
enum Origin : std::uint8_t {
    kOriginZero,        // 0, 0
    kOriginSmall,       // u8, u8
    kOriginNegative,    // -1 - u8, -1 - u8
    kOriginAtTheLimits, // the right edge at INT32_MAX, the top at INT32_MIN
    kOriginRaw,         // i32, i32
    kOrigins,
};

// A composite node's byte.
inline constexpr BitField kNodeTypeChoice{0, 0x0F}; // % 11: kNodeTypes, or a raw i16
inline constexpr std::uint8_t kNodeFill = 0x40;     // a fill of samples follows
inline constexpr std::uint8_t kNodePortless = 0x80;
inline constexpr std::size_t kMaxFillBytes = 16;
// Decoding gives the nth node of a chosen list (from 0) this pattern id.
inline constexpr int kFirstNodePatternId = 16;

// The profile byte.
inline constexpr BitField kProfileBytes{0, 0x03}; // IccChoice::Bytes
// The pointer that goes against the bytes: not null without bytes, null with them.
inline constexpr std::uint8_t kProfileOddPointer = 0x04;
inline constexpr BitField kProfileSize{3, 0x07}; // an index into kProfileSizes
inline constexpr std::uint8_t kProfileHeaderFirst = 0x40;
inline constexpr std::array<IccChoice::Size, 8> kProfileSizes{
    IccChoice::Size::Exact,    IccChoice::Size::Zero, IccChoice::Size::MinusOne, IccChoice::Size::Lowest,
    IccChoice::Size::Fraction, IccChoice::Size::Raw,  IccChoice::Size::Exact,    IccChoice::Size::Exact};

// The region that natural edge keys take.
enum Region : std::uint8_t {
    kRegionBounds, // the document's bounds
    kRegionInset,  // 4 x (u8 % 16): left and top moved in, right and bottom moved in
    kRegionRaw,    // 4 x i32: left, top, right, bottom
    kRegionMoved,  // 4 x i8: added to left, top, right and bottom
    kRegions,
};

// The value of a request key.
enum KeyForm : std::uint8_t {
    kKeyNatural, // of the key's own kind: u8 boolean, a suffix for 'pDir', the region's edge
    kKeyAbsent,
    kKeyBoolean, // u8
    kKeyInteger, // i32
    kKeyString,  // a suffix for 'pDir', text8 for the others
    kKeyForms,
};

inline constexpr std::size_t kMaxFaults = 7;
enum FaultKind : std::uint8_t {
    kFaultDescriptor,
    kFaultRead,
    kFaultConvert,
    kFaultCall,
    kFaultKinds,
};

// A descriptor fault's flags.
inline constexpr std::uint8_t kDescriptorFaultStoreNothing = 0x01;
inline constexpr std::uint8_t kDescriptorFaultStoreValue = 0x02;    // a stored value follows
inline constexpr std::uint8_t kDescriptorFaultStoreRelative = 0x04; // as an i16 added to the true length
inline constexpr std::uint8_t kDescriptorFaultDeliverText = 0x08;   // a suffix follows
inline constexpr std::uint8_t kDescriptorFaultNulFirst = 0x10;

// A read fault's flags: each says that its field follows.
inline constexpr std::uint8_t kReadFaultNth = 0x01;
inline constexpr std::uint8_t kReadFaultChannel = 0x02;
inline constexpr std::uint8_t kReadFaultOnlyRows = 0x04;
inline constexpr std::uint8_t kReadFaultOnlyRect = 0x08;
inline constexpr std::uint8_t kReadFaultTransparency = 8; // the channel byte's values after the nodes
inline constexpr std::uint8_t kReadFaultSelection = 9;
inline constexpr std::uint8_t kReadFaultChannels = 10;

// The operations of the host, AcquireSuite (0) to Convert8 (10).
inline constexpr int kOperationCount = static_cast<int>(simhost::Operation::Convert8) + 1;

// The host byte.
inline constexpr std::uint8_t kHostRefusesDescriptorSuite = 0x01;
inline constexpr BitField kHostColorOffer{1, 0x03}; // ColorOfferChoice
inline constexpr std::uint8_t kHostRecordShape = 0x08;
inline constexpr std::uint8_t kHostEngineFault = 0x10;
inline constexpr BitField kHostSrgb{5, 0x03}; // SrgbChoice
inline constexpr std::uint8_t kHostOtherSelector = 0x80;

// The record shape's byte; the two fields of three values are taken % 3.
inline constexpr std::uint8_t kShapeNoErrorString = 0x01;
inline constexpr BitField kShapeParameters{1, 0x03}; // simhost::RecordShape::Parameters
inline constexpr std::uint8_t kShapeNoDocumentInfo = 0x08;
inline constexpr BitField kShapePorts{4, 0x03}; // simhost::RecordShape::Ports
inline constexpr std::uint8_t kShapeNoBasicSuite = 0x40;

// Tables of telling values; a byte picks one, or, past the end, a raw value.
inline constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::array<std::int32_t, 11> kModes{3, 4, 3, 4, 3, 4, 1, 2, 7, 9, 0};
inline constexpr std::array<std::int32_t, 6> kDepths{8, 8, 8, 16, 1, 0};
inline constexpr std::array<std::int16_t, 10> kNodeTypes{1, 2, 3, 4, 5, 6, 7, 0, 8, -1};
inline constexpr std::array<std::int16_t, 7> kShortCodes{0, -1, 1, -1715, -1700, 32767, -32768};
inline constexpr std::array<std::int32_t, 8> kLongCodes{0, -1, 1, -1715, kInt32Min, kInt32Max, 65537, -30904};
inline constexpr std::array<std::int64_t, 7> kStoredValues{0, 1, 255, 16000, 16001, -1, 256};
inline constexpr std::array<simhost::Operation, 7> kDescriptorOperations{simhost::Operation::HandleToDescriptor,
                                                                         simhost::Operation::HasKey,
                                                                         simhost::Operation::GetBoolean,
                                                                         simhost::Operation::GetInteger,
                                                                         simhost::Operation::GetStringLength,
                                                                         simhost::Operation::GetString,
                                                                         simhost::Operation::Free};
inline constexpr std::array<const char*, 12> kDirectorySegments{
    "",      "/",         "/sub",     "/sub/",     "/%C3%A9t%C3%A9", "/%E6%97%A5%E6%9C%AC",
    "/full", "/fullmask", "/blocked", "/norecord", "/deep/er",       "/%F0%9F%98%80"};
inline constexpr std::size_t kMaxFiller = 17'000;
inline constexpr std::array<std::int16_t, 6> kOtherSelectors{0, 2, 3, 4, -1, 32767};

} // namespace layout

} // namespace fuzzcheck
