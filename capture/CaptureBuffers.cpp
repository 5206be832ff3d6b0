#include "capture/CaptureBuffers.h"

#include <cstddef>
#include <cstring>

CaptureBuffers allocateCaptureBuffers(std::uint64_t pixelCount) {
    const auto pixels = static_cast<std::size_t>(pixelCount);
    CaptureBuffers buffers;
    // One pass writes the opaque black start value; the bytes are never read
    // before it.
    buffers.sourcePixels = std::make_unique_for_overwrite<std::uint8_t[]>(pixels * 4);
    std::uint8_t* pixel = buffers.sourcePixels.get();
    for (std::size_t i = 0; i < pixels; ++i, pixel += 4) {
        pixel[0] = 0;
        pixel[1] = 0;
        pixel[2] = 0;
        pixel[3] = 255;
    }
    buffers.selectionMask = std::make_unique_for_overwrite<std::uint8_t[]>(pixels);
    std::memset(buffers.selectionMask.get(), 255, pixels);
    return buffers;
}
