// The floors of the tool's two image steps: the same work done by the
// libraries alone, from memory or a file straight into one buffer, with
// nothing else around it.
//   decode:   libpng's (simplified interface, to RGBA) or libtiff's reading
//             of the image file into one interleaved buffer;
//   pictures: zlib's compression at its fastest level of the two pixel
//             files' bytes as they lie in memory, cut into the bands the
//             tool's encoder cuts them into, every band side by side; no
//             filtering, no checksum, no file written.
// And the floor of a whole command that turns an image file into its RGBA
// bytes: the library's decode of the file into memory (libjpeg-turbo's and
// libpng's straight to RGBA, libtiff's CMYK samples, as many bytes) and one
// write of those bytes to a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bench/tool/BenchImages.h"

namespace toolbench {

// Seconds to decode `image`. Throws std::runtime_error.
double timeLibraryDecode(ImageKind kind, const std::filesystem::path& image);

// Seconds to decode `image` into memory and write its width x height x 4
// bytes to `output` (removed again before this returns). Throws
// std::runtime_error.
double timeDecodeAndWrite(ImageKind kind, const std::filesystem::path& image, const std::filesystem::path& output);

// Seconds to compress both buffers, images of `rows` rows, side by side.
// Throws std::runtime_error.
double timeLibraryEncode(const std::vector<std::uint8_t>& sourcePixels, const std::vector<std::uint8_t>& mask,
                         std::uint32_t rows);

} // namespace toolbench
