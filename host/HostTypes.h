// Basic types shared by every host structure and suite.
//
// The host passes everything by plain C structures with natural alignment.
// Handles, descriptors and ports are opaque: the module never looks inside
// them, it only hands them back to the suite that made them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The host's one-byte boolean: 0 is false, any other value is true.
using Boolean = std::uint8_t;

// Opaque host objects. Only the host knows what they point to.
struct HostHandleOpaque;
struct HostActionDescriptorOpaque;
struct HostChannelPortOpaque;
using Handle = HostHandleOpaque*;                      // a block of host memory (the script's descriptor)
using PIActionDescriptor = HostActionDescriptorOpaque*; // a readable action descriptor
using PIChannelPort = HostChannelPortOpaque*;          // the read port of one channel

// A Pascal string buffer of the host: byte 0 is the length, bytes 1 to 255
// the characters, no terminating zero.
using Str255 = unsigned char[256];

// A rectangle in 32-bit document coordinates. bottom and right are exclusive.
struct VRect {
    std::int32_t top;    // first row
    std::int32_t left;   // first column
    std::int32_t bottom; // row after the last row
    std::int32_t right;  // column after the last column
};

// The host's older 16-bit rectangle, same order and meaning as VRect.
struct Rect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

} // extern "C"

static_assert(sizeof(Boolean) == 1);
static_assert(sizeof(Str255) == 256);
static_assert(sizeof(VRect) == 16 && offsetof(VRect, top) == 0 && offsetof(VRect, left) == 4 &&
              offsetof(VRect, bottom) == 8 && offsetof(VRect, right) == 12);
static_assert(sizeof(Rect) == 8 && offsetof(Rect, top) == 0 && offsetof(Rect, left) == 2 &&
              offsetof(Rect, bottom) == 4 && offsetof(Rect, right) == 6);
