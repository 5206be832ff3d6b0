// Basic types shared by every host structure and suite.
//
// The host passes everything as plain C structures with natural alignment on
// 64-bit Windows (pointers 8 bytes); nothing is packed. Every size and offset
// below is the host's and is asserted at the end of each header, one
// assertion per field, so a drifting layout names the field that moved.
//
// Handles, descriptors and ports are opaque: the module never looks inside
// them, it only hands them back to the suite that made them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The host's one-byte boolean: 0 is false, any other value is true.
using Boolean = std::uint8_t;
// Result of a host operation of the older interfaces: 16 bits, 0 for success.
using OSErr = std::int16_t;
// Result of a suite-access operation and of the newer suites: 32 bits, 0 for success.
using SPErr = std::int32_t;
// A 16.16 fixed-point number.
using Fixed = std::int32_t;
// A four-character code, first character in the most significant byte.
using OSType = std::uint32_t;
// A key of an action descriptor: a four-character code.
using DescriptorKeyID = std::uint32_t;
// A block of host memory (the script's descriptor arrives as one).
using Handle = char**;
// A colour lookup table of the older interface, one byte per entry.
using LookUpTable = std::uint8_t[256];

// Opaque host objects. Only the host knows what they point to.
struct HostActionDescriptorOpaque;
struct HostChannelPortOpaque;
using PIActionDescriptor = HostActionDescriptorOpaque*; // a readable action descriptor
using PIChannelPort = HostChannelPortOpaque*;           // the read (or write) port of one channel

// A procedure of a host table that this module never calls. Declared with
// the size of every other procedure pointer so that the offsets hold; never
// called through this type.
using UnusedHostProc = void (*)();

// A Pascal string buffer of the host: byte 0 is the length, bytes 1 to 255
// the characters, no terminating zero.
using Str255 = unsigned char[256];

// A point of the older 16-bit interface, vertical coordinate first.
struct Point {
    std::int16_t v;
    std::int16_t h;
};

// The host's older 16-bit rectangle, same order and meaning as VRect.
struct Rect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// A point in 32-bit coordinates, vertical coordinate first.
struct VPoint {
    std::int32_t v;
    std::int32_t h;
};

// A rectangle in 32-bit document coordinates. bottom and right are exclusive.
struct VRect {
    std::int32_t top;    // first row
    std::int32_t left;   // first column
    std::int32_t bottom; // row after the last row
    std::int32_t right;  // column after the last column
};

// The monitor's characteristics as the older interface describes them.
struct PlugInMonitor {
    Fixed gamma;
    Fixed redX;
    Fixed redY;
    Fixed greenX;
    Fixed greenY;
    Fixed blueX;
    Fixed blueY;
    Fixed whiteX;
    Fixed whiteY;
    Fixed ambient;
};

// One colour of the colour-space suite: four bytes, whose meaning depends on
// the colour space (see host/ColorSpace.h). An array of them has no gaps.
using Color8 = std::uint8_t[4];

} // extern "C"

static_assert(sizeof(void*) == 8, "the host interface is the 64-bit one");
static_assert(sizeof(Boolean) == 1);
static_assert(sizeof(OSErr) == 2 && sizeof(SPErr) == 4 && sizeof(Fixed) == 4 && sizeof(OSType) == 4);
static_assert(sizeof(DescriptorKeyID) == 4);
static_assert(sizeof(Handle) == 8 && sizeof(UnusedHostProc) == 8);
static_assert(sizeof(LookUpTable) == 256);
static_assert(sizeof(Str255) == 256);

static_assert(sizeof(Point) == 4 && alignof(Point) == 2);
static_assert(offsetof(Point, v) == 0);
static_assert(offsetof(Point, h) == 2);

static_assert(sizeof(Rect) == 8 && alignof(Rect) == 2);
static_assert(offsetof(Rect, top) == 0);
static_assert(offsetof(Rect, left) == 2);
static_assert(offsetof(Rect, bottom) == 4);
static_assert(offsetof(Rect, right) == 6);

static_assert(sizeof(VPoint) == 8 && alignof(VPoint) == 4);
static_assert(offsetof(VPoint, v) == 0);
static_assert(offsetof(VPoint, h) == 4);

static_assert(sizeof(VRect) == 16 && alignof(VRect) == 4);
static_assert(offsetof(VRect, top) == 0);
static_assert(offsetof(VRect, left) == 4);
static_assert(offsetof(VRect, bottom) == 8);
static_assert(offsetof(VRect, right) == 12);

static_assert(sizeof(PlugInMonitor) == 40 && alignof(PlugInMonitor) == 4);
static_assert(offsetof(PlugInMonitor, gamma) == 0);
static_assert(offsetof(PlugInMonitor, redX) == 4);
static_assert(offsetof(PlugInMonitor, redY) == 8);
static_assert(offsetof(PlugInMonitor, greenX) == 12);
static_assert(offsetof(PlugInMonitor, greenY) == 16);
static_assert(offsetof(PlugInMonitor, blueX) == 20);
static_assert(offsetof(PlugInMonitor, blueY) == 24);
static_assert(offsetof(PlugInMonitor, whiteX) == 28);
static_assert(offsetof(PlugInMonitor, whiteY) == 32);
static_assert(offsetof(PlugInMonitor, ambient) == 36);

static_assert(sizeof(Color8) == 4 && alignof(Color8) == 1);
static_assert(sizeof(Color8[3]) == 12, "an array of colours has no gaps");
