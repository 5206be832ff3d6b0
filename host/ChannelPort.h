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

// One channel of the document, as a node of a singly linked list. Host-written.
struct ReadChannelDesc {
    ReadChannelDesc* next;    // the following node, null at the end of the list
    PIChannelPort port;       // the channel's read port, null when it has none
    std::int16_t channelType; // what the channel holds (ctRed ... ctBlack, or others)
};

// Module-written. The part of the document to read and the size to deliver it
// at. When both rectangles have the same size the host does not scale.
struct PSScaling {
    VRect sourceRect;      // in document coordinates
    VRect destinationRect; // in destination coordinates, top-left at 0, 0
};

// Module-written. Where the host stores the samples: the sample at
// destination column x and row y goes to bit
//   y * rowBits + x * colBits + bitOffset
// counted from `data`, `depth` bits wide.
struct PixelMemoryDesc {
    void* data;           // first byte of the destination buffer
    std::int32_t rowBits; // bits from one row to the next
    std::int32_t colBits; // bits from one column to the next
    std::int32_t bitOffset; // bits from the pixel's start to this channel's sample
    std::int32_t depth;   // bits per sample
};

struct ChannelPortProcs {
    // Host-written. Reads `writeRect` (destination coordinates) of the channel
    // behind `port`, scaled by `scaling`, into `destination`, and reports the
    // rectangle it actually wrote in *wroteRect. Returns a 16-bit code, 0 on success.
    std::int16_t (*readPixelsProc)(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                   const PixelMemoryDesc* destination, VRect* wroteRect);
};

} // extern "C"

static_assert(sizeof(ReadChannelDesc) == 24 && offsetof(ReadChannelDesc, next) == 0 &&
              offsetof(ReadChannelDesc, port) == 8 && offsetof(ReadChannelDesc, channelType) == 16);
static_assert(sizeof(PSScaling) == 32 && offsetof(PSScaling, sourceRect) == 0 &&
              offsetof(PSScaling, destinationRect) == 16);
static_assert(sizeof(PixelMemoryDesc) == 24 && offsetof(PixelMemoryDesc, data) == 0 &&
              offsetof(PixelMemoryDesc, rowBits) == 8 && offsetof(PixelMemoryDesc, colBits) == 12 &&
              offsetof(PixelMemoryDesc, bitOffset) == 16 && offsetof(PixelMemoryDesc, depth) == 20);
static_assert(sizeof(ChannelPortProcs) == sizeof(void*));
