/*
 * Computes CMYK test pixels from a formula, so that a captured document and the expected result
 * can be made from the same bytes in separate programs. fullRangeDocument derives the pixel count
 * from the bounds and gives the planes to the simulated host, while interleave puts such planes
 * into pixel order. The remaining functions locate and load the profile to embed.
 */
#include "tests/color/support/FullRangeCmyk.h"

#include <stdexcept>
#include <string>

#include "host/DocumentDesc.h"
#include "tools/common/WholeFile.h"

namespace cmykpattern {

std::vector<std::vector<std::uint8_t>> fullRangePlanes(std::size_t pixelCount) {
    // Odd steps make i -> step * i a permutation of 0..255 within each run of
    // 256 pixels; the per-run shifts differ per channel.
    constexpr std::size_t step[4] = {1, 3, 5, 7};
    constexpr std::size_t shift[4] = {0, 17, 71, 151};
    std::vector<std::vector<std::uint8_t>> planes(4, std::vector<std::uint8_t>(pixelCount));
    for (std::size_t i = 0; i < pixelCount; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            // i >> 8 is the number of the run. Pixel 257 is in run 1, so channel 1 gets (3 * 257 +
            // 17) & 0xFF = 20, while channel 0 gets 1.
            planes[c][i] = static_cast<std::uint8_t>((step[c] * i + shift[c] * (i >> 8)) & 0xFF);
        }
    }
    return planes;
}

std::vector<std::uint8_t> interleave(const std::vector<std::vector<std::uint8_t>>& planes) {
    // The first plane sets the pixel count. at() throws when there is no plane or a later one is
    // shorter; extra bytes of a longer one are ignored.
    const std::size_t pixels = planes.at(0).size();
    std::vector<std::uint8_t> pixelBytes(pixels * planes.size());
    for (std::size_t i = 0; i < pixels; ++i) {
        for (std::size_t c = 0; c < planes.size(); ++c) {
            pixelBytes[i * planes.size() + c] = planes[c].at(i);
        }
    }
    return pixelBytes;
}

simhost::HostDocument fullRangeDocument(const VRect& bounds, std::vector<std::uint8_t> profile) {
    // Widened before subtracting, so that bounds far apart cannot overflow 32 bits.
    const auto area = static_cast<std::size_t>((std::int64_t{bounds.bottom} - bounds.top) *
                                               (std::int64_t{bounds.right} - bounds.left));
    simhost::HostDocument document =
        simhost::HostDocument::fromPlanes(plugInModeCMYKColor, bounds, fullRangePlanes(area));
    if (!profile.empty()) {
        document.icc = simhost::IccProfile::embedded(std::move(profile));
    }
    return document;
}

std::filesystem::path machineFile(const char* path) {
#if defined(_WIN32)
    // The path must begin with a slash: without it, Z:name would be relative to the current
    // directory of that drive.
    return std::filesystem::path(std::string("Z:") + path);
#else
    return std::filesystem::path(path);
#endif
}

std::filesystem::path realCmykProfilePath() {
    return machineFile(QBV_CMYK_PROFILE);
}

std::vector<std::uint8_t> readFileOrThrow(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = toolcommon::readFileBytes(path);
    if (bytes.empty()) {
        throw std::runtime_error("cannot read " + path.string() + ": it is empty");
    }
    return bytes;
}

} // namespace cmykpattern
