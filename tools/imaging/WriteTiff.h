// TIFF files: the built-in CMYK sample and test images of every kind the
// decoder reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace imaging {

struct TiffPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t photometric = 2;     // libtiff's PHOTOMETRIC_*: 1 gray, 2 RGB, 5 separated (CMYK)
    std::uint16_t bitsPerSample = 8;   // 8 or 16 (16-bit samples in native byte order)
    std::uint16_t samplesPerPixel = 3; // colour samples plus extra ones
    std::uint16_t extraSamples = 0;    // trailing extra samples
    std::uint16_t extraKind = 2;       // libtiff's EXTRASAMPLE_*: 2 straight alpha, 1 premultiplied
    bool separatePlanes = false;       // one plane per sample instead of interleaved samples
    bool tiled = false;                // 16 x 16 tiles instead of strips
    std::vector<std::uint8_t> samples; // interleaved, rows top-down (separatePlanes: still given interleaved)
    std::vector<std::uint8_t> icc;     // written as the ICC profile tag when not empty
    std::uint16_t orientation = 1;     // the orientation tag; the samples are given in stored order
};

// Throws ImageError.
void writeTiff(const std::filesystem::path& path, const TiffPixels& pixels);

} // namespace imaging
