#include "color/HostColorSpaceConversion.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/CaptureFailure.h"
#include "common/HeldSuite.h"
#include "common/HostResult.h"
#include "host/ColorSpace.h"

// Both builds are little-endian: byte k of a colour is bits 8k to 8k + 7 of
// its 32-bit word, so moving bytes 1 to 3 down one place is a shift right by
// 8, and 255 in byte 3 is the top byte set. The word form lets the compiler
// do many colours per instruction; byte by byte it cannot.
static_assert(std::endian::native == std::endian::little);

void moveHostRgbDown(std::uint8_t* colors, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* const colour = colors + std::size_t{i} * 4;
        std::uint32_t word = 0;
        std::memcpy(&word, colour, 4);
        word = (word >> 8) | 0xFF000000u;
        std::memcpy(colour, &word, 4);
    }
}

void convertWithHostColorSpace(SPBasicSuite* basicSuite, std::uint8_t* sourcePixels, std::uint64_t pixelCount) {
    const HeldSuite<PSColorSpaceSuite1> colorSuite(basicSuite, kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion,
                                                   "Acquire color suite");
    const PSColorSpaceSuite1* suite = colorSuite.table();
    if (suite == nullptr || suite->Convert8 == nullptr) {
        throw CaptureFailure("Photoshop CMYK conversion unavailable");
    }

    for (std::uint64_t start = 0; start < pixelCount; start += kHostChunkColors) {
        const auto count = static_cast<std::int16_t>(std::min<std::uint64_t>(kHostChunkColors, pixelCount - start));
        std::uint8_t* const chunk = sourcePixels + start * 4;
        checkHostResult(suite->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace,
                                        reinterpret_cast<Color8*>(chunk), count),
                        "CMYK to RGB");
        moveHostRgbDown(chunk, static_cast<std::uint32_t>(count));
    }
}
