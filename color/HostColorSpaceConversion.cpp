#include "color/HostColorSpaceConversion.h"

#include <algorithm>

#include "common/ScopeExit.h"
#include "entry/CaptureFailure.h"
#include "entry/HostResult.h"
#include "host/ColorSpace.h"

void moveHostRgbDown(std::uint8_t* colors, std::uint32_t count) {
    std::uint8_t* pixel = colors;
    for (std::uint32_t i = 0; i < count; ++i, pixel += 4) {
        pixel[0] = pixel[1];
        pixel[1] = pixel[2];
        pixel[2] = pixel[3];
        pixel[3] = 255;
    }
}

void convertWithHostColorSpace(SPBasicSuite* basicSuite, std::uint8_t* sourcePixels, std::uint64_t pixelCount) {
    const void* acquired = nullptr;
    checkHostResult(basicSuite->AcquireSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, &acquired),
                    "Acquire color suite");
    ScopeExit releaseSuite([basicSuite] { basicSuite->ReleaseSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion); });
    const auto* suite = static_cast<const PSColorSpaceSuite1*>(acquired);
    if (suite == nullptr || suite->Convert8 == nullptr) {
        throw CaptureFailure("Photoshop CMYK conversion unavailable");
    }

    for (std::uint64_t start = 0; start < pixelCount; start += kHostChunkColors) {
        const auto count = static_cast<std::int16_t>(std::min<std::uint64_t>(kHostChunkColors, pixelCount - start));
        std::uint8_t* const chunk = sourcePixels + start * 4;
        checkHostResult(suite->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, chunk, count),
                        "CMYK to RGB");
        moveHostRgbDown(chunk, static_cast<std::uint32_t>(count));
    }
}
