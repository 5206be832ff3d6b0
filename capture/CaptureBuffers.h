// The two buffers that a capture fills and writes out.
#pragma once

#include <cstdint>
#include <memory>

struct CaptureBuffers {
    // pixelCount * 4 bytes, R, G, B, A per pixel, rows top to bottom without
    // gaps; every pixel starts as 0, 0, 0, 255.
    std::unique_ptr<std::uint8_t[]> sourcePixels;
    // pixelCount bytes, one per pixel in the same order; every byte starts as 255.
    std::unique_ptr<std::uint8_t[]> selectionMask;
};

CaptureBuffers allocateCaptureBuffers(std::uint64_t pixelCount);
