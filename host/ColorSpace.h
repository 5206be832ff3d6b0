// The host's colour-space suite: conversion of packed 8-bit colours between
// the host's colour spaces.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// Colour space numbers of Convert8.
enum : std::int16_t {
    plugIncolorServicesRGBSpace = 0,
    plugIncolorServicesCMYKSpace = 2,
};

struct PSColorSpaceSuite1 {
    // Host-written. Converts `count` (1 to 32767) colours of four bytes each,
    // in place, from `sourceSpace` to `targetSpace`. A CMYK colour holds cyan,
    // magenta, yellow and black in bytes 0 to 3; an RGB colour holds red,
    // green and blue in bytes 1 to 3 (byte 0 unused). Returns 0 on success.
    std::int32_t (*Convert8)(std::int16_t sourceSpace, std::int16_t targetSpace, void* colors, std::int16_t count);
};

} // extern "C"

// Name and version under which the host offers PSColorSpaceSuite1.
inline constexpr char kPSColorSpaceSuiteName[] = "Photoshop ColorSpace Suite for Plug-ins";
inline constexpr std::int32_t kPSColorSpaceSuiteVersion = 1;

static_assert(sizeof(PSColorSpaceSuite1) == sizeof(void*));
