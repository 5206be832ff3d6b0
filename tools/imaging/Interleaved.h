// Interleaved samples, as decoders deliver them, into a document's planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tools/document/DocumentFile.h"

namespace imaging {

// Interleaved samples that grow as a decoder delivers its rows, so that
// memory follows the rows a file has given, not the size its header claims.
// Grown by realloc, which moves the pages of a large block instead of
// copying them; every byte added is zero until the decoder writes it.
class SampleBuffer {
public:
    SampleBuffer() = default;
    ~SampleBuffer();
    SampleBuffer(SampleBuffer&& other) noexcept;
    SampleBuffer& operator=(SampleBuffer&& other) noexcept;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // `size` bytes, the first ones kept, the rest zero, room made in steps
    // that double and stop at `limit` (the most the image can need).
    // Throws std::bad_alloc.
    void resize(std::size_t size, std::size_t limit);
    void resize(std::size_t size) { resize(size, size); }
    // `size` bytes whose content is left as it is, for a caller that writes
    // every one of them before it reads any; room made as resize makes it.
    // Throws std::bad_alloc.
    void resizeToOverwrite(std::size_t size);
    // The same, room made in steps as resize makes it, towards `limit`.
    void growToOverwrite(std::size_t size, std::size_t limit);
    // `count` more bytes at the end, as resize; where they start.
    std::uint8_t* append(std::size_t count, std::size_t limit);

    [[nodiscard]] std::uint8_t* data() { return data_; }
    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    void assign(const std::uint8_t* from, std::size_t count);

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct InterleavedImage {
    std::int32_t imageMode = document::modeRgb;
    std::int32_t depth = 8; // 8 or 16 (16-bit samples in native byte order)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::int16_t> channelTypes; // the colour samples of a pixel, in order
    bool hasAlpha = false;                  // one more sample after the colour ones
    bool invertColour = false;              // store 255 - v (65535 - v): ink files for the host
    SampleBuffer samples;                   // width x height x samples a pixel x depth/8
    std::vector<std::uint8_t> icc;
};

// Throws ImageError when the image is empty, too large, or its samples do
// not match its shape.
document::ImageDocument toDocument(InterleavedImage image);

// The document toDocument makes of `image` with its planes left empty (as
// many colour planes as it will have, the transparency there when it has
// one); the samples stay where they are. Throws as toDocument.
document::ImageDocument documentShape(const InterleavedImage& image);

// The image's samples split into `planes`, the colour planes and then the
// transparency, each width x height x depth/8 bytes, as toDocument splits
// them (ink inverted). The shape must be documentShape's.
void splitIntoPlanes(const InterleavedImage& image, std::span<std::uint8_t* const> planes);

// Samples of at least this many bytes are given back as they are split,
// in steps of about releaseStepBytes of them.
inline constexpr std::size_t releasedSamplesAtLeast = std::size_t{16} << 20;
inline constexpr std::size_t releaseStepBytes = std::size_t{16} << 20;

// The same, the image taken, a step of rows at a time from the top:
// `ahead(first, end)` before rows [first, end) are split (to make room for
// them), and a large image's pages of samples given back to the system as
// the split leaves them, so that the samples and the planes are never both
// held whole. Throws what `ahead` throws, the rows before it split.
void splitIntoPlanesReleasing(InterleavedImage image, std::span<std::uint8_t* const> planes,
                              const std::function<void(std::uint32_t first, std::uint32_t end)>& ahead);

} // namespace imaging
