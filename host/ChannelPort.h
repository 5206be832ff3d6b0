// The channel-port interface: how a module has the host write the samples of
// one channel into memory that the module owns.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// Channel type numbers of ReadChannelDesc::channelType that a capture uses.
enum : std::int16_t {
    ctRed = 1,
    ctGreen = 2,
    ctBlue = 3,
    ctCyan = 4,
    ctMagenta = 5,
    ctYellow = 6,
    ctBlack = 7,
};

// One channel of the document, as a node of a singly linked list. A
// versioned structure (version 5 here, 128 bytes): each version appends
// fields, so no offset moves. Host-made, read-only for the module, which
// reads `next`, `port` and `channelType` in the start call.
struct ReadChannelDesc {
    std::int32_t minVersion;
    std::int32_t maxVersion;
    ReadChannelDesc* next; // host-written: the following node, null at the end of the list
    PIChannelPort port;    // host-written: the channel's read port, null when it has none
    VRect bounds;
    std::int32_t depth;
    VPoint tileSize;
    VPoint tileOrigin;
    Boolean target;
    Boolean shown;
    std::int16_t channelType; // host-written: what the channel holds (ctRed ... ctBlack, or others)
    void* contextInfo;
    const char* name;
    PIChannelPort writePort;          // since version 1
    std::uint32_t alphaID;            // since version 2
    const std::uint16_t* unicodeName; // since version 3
    Boolean isEnabled;                // since version 4
    VRect limitBounds;                // since version 5
};

// Module-written, passed to readPixelsProc. The part of the document to read
// and the size to deliver it at. When both rectangles have the same size the
// host does not scale.
struct PSScaling {
    VRect sourceRect;      // in document coordinates
    VRect destinationRect; // in destination coordinates, top-left at 0, 0
};

// Module-written, passed to readPixelsProc. Where the host stores the
// samples: the sample at destination column x and row y goes to bit
//   y * rowBits + x * colBits + bitOffset
// counted from `data`, `depth` bits wide.
struct PixelMemoryDesc {
    void* data;             // first byte of the destination buffer
    std::int32_t rowBits;   // bits from one row to the next
    std::int32_t colBits;   // bits from one column to the next
    std::int32_t bitOffset; // bits from the pixel's start to this channel's sample
    std::int32_t depth;     // bits per sample
};

// Host-made, read-only for the module.
struct ChannelPortProcs {
    std::int16_t channelPortProcsVersion;
    std::int16_t numChannelPortProcs;
    // Host-written; called by the module in the start call. Reads `writeRect`
    // (destination coordinates) of the channel behind `port`, scaled by
    // `scaling`, into `destination`, and reports the rectangle it actually
    // wrote in *wroteRect. Returns 0 on success.
    OSErr (*readPixelsProc)(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                            const PixelMemoryDesc* destination, VRect* wroteRect);
    UnusedHostProc writeBasePixelsProc;
    UnusedHostProc readPortForWritePortProc;
};

} // extern "C"

static_assert(sizeof(ReadChannelDesc) == 128 && alignof(ReadChannelDesc) == 8);
static_assert(offsetof(ReadChannelDesc, minVersion) == 0);
static_assert(offsetof(ReadChannelDesc, maxVersion) == 4);
static_assert(offsetof(ReadChannelDesc, next) == 8);
static_assert(offsetof(ReadChannelDesc, port) == 16);
static_assert(offsetof(ReadChannelDesc, bounds) == 24);
static_assert(offsetof(ReadChannelDesc, depth) == 40);
static_assert(offsetof(ReadChannelDesc, tileSize) == 44);
static_assert(offsetof(ReadChannelDesc, tileOrigin) == 52);
static_assert(offsetof(ReadChannelDesc, target) == 60);
static_assert(offsetof(ReadChannelDesc, shown) == 61);
static_assert(offsetof(ReadChannelDesc, channelType) == 62);
static_assert(offsetof(ReadChannelDesc, contextInfo) == 64);
static_assert(offsetof(ReadChannelDesc, name) == 72);
static_assert(offsetof(ReadChannelDesc, writePort) == 80);
static_assert(offsetof(ReadChannelDesc, alphaID) == 88);
static_assert(offsetof(ReadChannelDesc, unicodeName) == 96);
static_assert(offsetof(ReadChannelDesc, isEnabled) == 104);
static_assert(offsetof(ReadChannelDesc, limitBounds) == 108);

static_assert(sizeof(PSScaling) == 32 && alignof(PSScaling) == 4);
static_assert(offsetof(PSScaling, sourceRect) == 0 && sizeof(PSScaling::sourceRect) == 16);
static_assert(offsetof(PSScaling, destinationRect) == 16 && sizeof(PSScaling::destinationRect) == 16);

static_assert(sizeof(PixelMemoryDesc) == 24 && alignof(PixelMemoryDesc) == 8);
static_assert(offsetof(PixelMemoryDesc, data) == 0 && sizeof(PixelMemoryDesc::data) == 8);
static_assert(offsetof(PixelMemoryDesc, rowBits) == 8 && sizeof(PixelMemoryDesc::rowBits) == 4);
static_assert(offsetof(PixelMemoryDesc, colBits) == 12 && sizeof(PixelMemoryDesc::colBits) == 4);
static_assert(offsetof(PixelMemoryDesc, bitOffset) == 16 && sizeof(PixelMemoryDesc::bitOffset) == 4);
static_assert(offsetof(PixelMemoryDesc, depth) == 20 && sizeof(PixelMemoryDesc::depth) == 4);

static_assert(sizeof(ChannelPortProcs) == 32 && alignof(ChannelPortProcs) == 8);
static_assert(offsetof(ChannelPortProcs, channelPortProcsVersion) == 0);
static_assert(offsetof(ChannelPortProcs, numChannelPortProcs) == 2);
static_assert(offsetof(ChannelPortProcs, readPixelsProc) == 8);
static_assert(offsetof(ChannelPortProcs, writeBasePixelsProc) == 16);
static_assert(offsetof(ChannelPortProcs, readPortForWritePortProc) == 24);
