// CMYK test documents whose pixels cover the whole range of every ink: in
// each run of 256 consecutive pixels every channel takes every value from 0
// to 255 once, and from run to run the channels shift against each other, so
// the four values meet in ever new combinations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/HostTypes.h"
#include "simhost/HostDocument.h"

namespace cmykpattern {

// 97 x 91 = 8,827 pixels: more than one colour-engine chunk of 8,192 and not
// a multiple of it. Away from the document origin.
inline constexpr VRect fullRangeBounds{40, 30, 40 + 91, 30 + 97};

// Four planes (cyan, magenta, yellow, black) of `pixelCount` bytes each, as
// the host delivers them (255 = no ink).
std::vector<std::vector<std::uint8_t>> fullRangePlanes(std::size_t pixelCount);

// Four bytes a pixel, C, M, Y, K: the planes as the capture buffer holds
// them before the conversion.
std::vector<std::uint8_t> interleave(const std::vector<std::vector<std::uint8_t>>& planes);

// An 8-bit CMYK document over `bounds` of fullRangePlanes, carrying `profile`
// as its embedded ICC profile (none when empty).
simhost::HostDocument fullRangeDocument(const VRect& bounds, std::vector<std::uint8_t> profile);

// A file of this machine as this program sees it: under Wine through drive Z:.
std::filesystem::path machineFile(const char* path);
// The real CMYK profile the tests embed.
std::filesystem::path realCmykProfilePath();
std::vector<std::uint8_t> readFileOrThrow(const std::filesystem::path& path);

} // namespace cmykpattern
