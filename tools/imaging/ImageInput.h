// The bytes of an image file, read once: a regular file is read where it
// lies, at any offset; anything else (a pipe, a FIFO, process substitution,
// "-" for standard input) is read to its end into memory first, since it
// can be read only once and only in order. The format is told from the
// same bytes the decoder reads, so nothing is opened twice.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/UniqueDescriptor.h"

namespace imaging {

// The most bytes read from a stream: more than any file of an image the
// tool can capture holds (the largest document, 2^28 pixels of five 16-bit
// samples, uncompressed, and room for its tags and profile).
inline constexpr std::uint64_t maxStreamedImageBytes = (std::uint64_t{1} << 28) * 10 + (std::uint64_t{64} << 20);

// How long a FIFO may stay without a writer before it is refused.
inline constexpr std::chrono::milliseconds defaultFifoWait{10'000};

class ImageInput {
public:
    // `path` "-" is standard input. Throws ImageError naming the path and the
    // cause: missing, unreadable, a directory, a terminal, a FIFO nobody
    // writes to within `fifoWait`, or a stream longer than maxStreamedImageBytes.
    static ImageInput open(const std::filesystem::path& path, std::chrono::milliseconds fifoWait = defaultFifoWait);
    // Bytes already in memory, named `name` in messages.
    static ImageInput fromBytes(std::vector<std::uint8_t> bytes, std::string name);

    ImageInput(ImageInput&& other) noexcept;
    ImageInput& operator=(ImageInput&& other) noexcept;
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;
    ~ImageInput() = default;

    // The path as given, or "standard input".
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Up to `count` bytes from `offset` into `to`; fewer at the end, 0 past
    // it. Throws ImageError when the system cannot read the file.
    std::size_t readAt(std::uint64_t offset, void* to, std::size_t count) const;

private:
    ImageInput() = default;

    std::string name_;
    toolcommon::UniqueDescriptor fd_; // a regular file, read in place
    std::uint64_t start_ = 0;         // from here: standard input may have been read in part
    std::vector<std::uint8_t> bytes_; // a stream, read to its end
    std::uint64_t size_ = 0;
};

// The bytes of an input in order, through a buffer: what the PNG and JPEG
// libraries read from.
class InputCursor {
public:
    explicit InputCursor(const ImageInput& input) : input_(input) {}
    // Up to `count` bytes; fewer only at the end of the input.
    std::size_t read(void* to, std::size_t count);
    // The next bytes, at most `count` of them, without copying; empty at the end.
    std::size_t next(const std::uint8_t*& bytes, std::size_t count);
    // The offset in the input of the next byte read.
    [[nodiscard]] std::uint64_t position() const { return offset_ - (buffer_.size() - begin_); }

private:
    void refill();

    const ImageInput& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::uint64_t offset_ = 0; // of the end of the buffer in the input
};

} // namespace imaging
