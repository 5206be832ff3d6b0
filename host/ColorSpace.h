// The host's colour-space suite: conversion of packed 8-bit colours between
// the host's colour spaces.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// Colour space numbers of Convert8 (not the image-mode numbers).
enum : std::int16_t {
    plugIncolorServicesRGBSpace = 0,
    plugIncolorServicesCMYKSpace = 2,
};

// Function table of the colour-space suite, version 1: 16 slots. Host-made,
// read-only for the module, which calls Convert8 alone, in the start call.
struct PSColorSpaceSuite1 {
    UnusedHostProc Make;
    UnusedHostProc Delete;
    UnusedHostProc StuffComponents;
    UnusedHostProc ExtractComponents;
    UnusedHostProc StuffXYZ;
    UnusedHostProc ExtractXYZ;
    // Host-written. Converts `count` (1 to 32767) colours in place from
    // `inputSpace` to `outputSpace`. A CMYK colour holds cyan, magenta,
    // yellow and black in bytes 0 to 3; an RGB colour holds red, green and
    // blue in bytes 1 to 3 (byte 0 unused). Returns 0 on success.
    SPErr (*Convert8)(std::int16_t inputSpace, std::int16_t outputSpace, Color8* colors, std::int16_t count);
    UnusedHostProc Convert16;
    UnusedHostProc GetNativeSpace;
    UnusedHostProc IsBookColor;
    UnusedHostProc ExtractColorName;
    UnusedHostProc PickColor;
    UnusedHostProc Convert8to16;
    UnusedHostProc Convert16to8;
    UnusedHostProc ConvertToMonitorRGB;
    UnusedHostProc Convert32to8;
};

} // extern "C"

// Name and version under which the host offers PSColorSpaceSuite1.
inline constexpr char kPSColorSpaceSuiteName[] = "Photoshop ColorSpace Suite for Plug-ins";
inline constexpr std::int32_t kPSColorSpaceSuiteVersion = 1;
// Number of slots of PSColorSpaceSuite1.
inline constexpr std::size_t kPSColorSpaceSlotCount = 16;

static_assert(sizeof(PSColorSpaceSuite1) == kPSColorSpaceSlotCount * 8);
static_assert(offsetof(PSColorSpaceSuite1, Make) == 8 * 0);
static_assert(offsetof(PSColorSpaceSuite1, Delete) == 8 * 1);
static_assert(offsetof(PSColorSpaceSuite1, StuffComponents) == 8 * 2);
static_assert(offsetof(PSColorSpaceSuite1, ExtractComponents) == 8 * 3);
static_assert(offsetof(PSColorSpaceSuite1, StuffXYZ) == 8 * 4);
static_assert(offsetof(PSColorSpaceSuite1, ExtractXYZ) == 8 * 5);
static_assert(offsetof(PSColorSpaceSuite1, Convert8) == 8 * 6);
static_assert(offsetof(PSColorSpaceSuite1, Convert16) == 8 * 7);
static_assert(offsetof(PSColorSpaceSuite1, GetNativeSpace) == 8 * 8);
static_assert(offsetof(PSColorSpaceSuite1, IsBookColor) == 8 * 9);
static_assert(offsetof(PSColorSpaceSuite1, ExtractColorName) == 8 * 10);
static_assert(offsetof(PSColorSpaceSuite1, PickColor) == 8 * 11);
static_assert(offsetof(PSColorSpaceSuite1, Convert8to16) == 8 * 12);
static_assert(offsetof(PSColorSpaceSuite1, Convert16to8) == 8 * 13);
static_assert(offsetof(PSColorSpaceSuite1, ConvertToMonitorRGB) == 8 * 14);
static_assert(offsetof(PSColorSpaceSuite1, Convert32to8) == 8 * 15);
