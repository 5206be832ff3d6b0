/*
 * Takes decoded pixels whose samples lie side by side and deals them out into one plane per
 * channel. A growable buffer holds the samples; documentShape checks them against the image's size
 * and builds an empty document, and the splits that follow rely on that check, since they test no
 * bounds themselves. All splitting runs through splitRange, which picks a loop by sample size and
 * plane count and then inverts ink. It works on a range of pixels, so the same code serves a whole
 * image at once or steps of rows whose source memory is dropped behind them.
 */
#include "tools/imaging/Interleaved.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tools/imaging/ImageError.h"

namespace imaging {
namespace {

// 8-bit samples, `count` a pixel, of pixels [first, end) into their planes in one pass.
template <std::size_t count>
void splitBytesOfBand(const std::uint8_t* in, std::uint64_t first, std::uint64_t end,
                      std::span<std::uint8_t* const> planes) {
    // The plane pointers are copied to a local array because a store through a byte pointer may
    // alias the span's own, which could force them to be read again for each sample.
    std::uint8_t* out[count];
    for (std::size_t s = 0; s < count; ++s) {
        out[s] = planes[s];
    }
    in += first * count;
    // Planes are indexed by the pixel's place in the whole image, not in the band, so bands write
    // to separate bytes and need no lock.
    for (std::uint64_t p = first; p < end; ++p, in += count) {
        for (std::size_t s = 0; s < count; ++s) {
            out[s][p] = in[s];
        }
    }
}

// The same, a large range in up to four bands side by side (one band for
// every megapixel): the split of a 100-megapixel image takes a core's
// memory bandwidth for a good part of a second, and the split into a
// mapped file goes in steps of some 4 megapixels.
template <std::size_t count>
void splitBytes(const std::uint8_t* in, std::uint64_t first, std::uint64_t end, std::span<std::uint8_t* const> planes) {
    const std::uint64_t pixels = end - first;
    // Rounded down: 3,000,000 pixels make 2 bands, anything under 2 x 2^20 stays on this thread,
    // and 4 x 2^20 or more make 4.
    const std::uint64_t bands = std::clamp<std::uint64_t>(pixels >> 20, 1, 4);
    std::vector<std::thread> others;
    std::uint64_t done = 0; // the pixels before first + this are split, or in a thread's band
    try {
        // Bands are handed out from the last to the second, so that whatever no thread took is one
        // run at the front. With 8,000,000 pixels in 4 bands and two threads started before a
        // failure, done is 8,000,000 x 2 / 4 = 4,000,000, just where the lower of the two bands
        // begins.
        for (std::uint64_t b = bands - 1; b >= 1; --b) {
            others.emplace_back(splitBytesOfBand<count>, in, first + pixels * b / bands,
                                first + pixels * (b + 1) / bands, planes);
        }
        done = pixels / bands;
    } catch (const std::system_error&) {
        // No more threads: this one splits what no thread took.
        done = pixels * (bands - others.size()) / bands;
    }
    // This thread does the front run itself and then joins the others, so on return the planes are
    // complete and nothing reads the samples any more. splitIntoPlanesReleasing depends on that
    // when it drops pages.
    splitBytesOfBand<count>(in, first, first + done, planes);
    for (auto& other : others) {
        other.join();
    }
}

// Any samples: one sample at a time, 16-bit ones little-endian in the planes.
void splitSamples(const std::uint8_t* in, std::uint64_t first, std::uint64_t end, std::size_t bytesPerSample,
                  std::span<std::uint8_t* const> planes) {
    in += first * planes.size() * bytesPerSample;
    for (std::uint64_t p = first; p < end; ++p) {
        for (std::uint8_t* plane : planes) {
            std::uint8_t* out = plane + p * bytesPerSample;
            if (bytesPerSample == 1) {
                *out = *in;
            } else {
                // The value is read in the host's byte order and written low byte first, so 0x1234
                // becomes 0x34, 0x12 on any host. memcpy asks no alignment of the source.
                std::uint16_t value;
                std::memcpy(&value, in, 2);
                out[0] = static_cast<std::uint8_t>(value);
                out[1] = static_cast<std::uint8_t>(value >> 8);
            }
            in += bytesPerSample;
        }
    }
}

// Pixels [first, end) of the image into the planes, ink inverted.
void splitRange(const InterleavedImage& image, std::span<std::uint8_t* const> planes, std::uint64_t first,
                std::uint64_t end) {
    const std::size_t bytesPerSample = static_cast<std::size_t>(image.depth / 8);
    const std::uint8_t* in = image.samples.data();
    // The count includes the transparency plane. 16-bit samples are sent to the default case by
    // the 0, and so are 8-bit pixels of a count not listed, such as gray with alpha.
    switch (bytesPerSample == 1 ? planes.size() : 0) {
    case 1: splitBytes<1>(in, first, end, planes); break;
    case 3: splitBytes<3>(in, first, end, planes); break;
    case 4: splitBytes<4>(in, first, end, planes); break;
    case 5: splitBytes<5>(in, first, end, planes); break;
    default: splitSamples(in, first, end, bytesPerSample, planes); break;
    }
    // The loop runs over the colour channels, so a transparency plane, which comes last, keeps its
    // values. 0x1234 turns into 0xEDCB, each byte on its own. Only this range is touched, so
    // ranges that do not overlap are each inverted once.
    if (image.invertColour) {
        for (std::size_t s = 0; s < image.channelTypes.size(); ++s) {
            // 16-bit: 65535 - v is the complement of both bytes
            for (std::uint8_t* byte = planes[s] + first * bytesPerSample; byte != planes[s] + end * bytesPerSample;
                 ++byte) {
                *byte = static_cast<std::uint8_t>(255 - *byte);
            }
        }
    }
}

std::uintptr_t pageBytes() {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

SampleBuffer::~SampleBuffer() {
    std::free(data_);
}

SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// The old block is freed before the other's is taken; without the self check, assigning a buffer
// to itself would lose its samples.
SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

// Capacity is at least 1 MiB or double the last, held to limit, but never below size. With a limit
// of 10 MiB it goes 1, 2, 4, 8 and then 10 MiB as rows arrive. When limit equals size the room is
// exact. Bytes beyond the old size are not set.
void SampleBuffer::growToOverwrite(std::size_t size, std::size_t limit) {
    if (size > capacity_) {
        constexpr std::size_t step = std::size_t{1} << 20;
        std::size_t capacity = std::max({size, std::min(limit, std::max(step, capacity_ * 2))});
        // The result goes to a separate pointer, so when realloc fails the old block is still
        // owned and the buffer unchanged.
        auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = grown;
        capacity_ = capacity;
    }
    size_ = size;
}

// Zeroing starts at the old size, not the old capacity: after 100, 40 and 100 bytes again, bytes
// 40 to 99 are cleared though they were already allocated.
void SampleBuffer::resize(std::size_t size, std::size_t limit) {
    const std::size_t before = size_;
    growToOverwrite(size, limit);
    if (size > before) {
        std::memset(data_ + before, 0, size - before);
    }
}

void SampleBuffer::resizeToOverwrite(std::size_t size) {
    if (size > capacity_) {
        auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, size));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = grown;
        capacity_ = size;
    }
    size_ = size;
}

// The place is kept as an offset because growing may move the block. For the same reason the
// returned pointer holds only until the buffer grows again.
std::uint8_t* SampleBuffer::append(std::size_t count, std::size_t limit) {
    const std::size_t at = size_;
    resize(size_ + count, limit);
    return data_ + at;
}

// The buffer is zeroed from its start before the copy, so `from` must not point into it. With
// nothing to copy, memcpy is skipped, as data_ may be null.
void SampleBuffer::assign(const std::uint8_t* from, std::size_t count) {
    resize(0);
    resize(count);
    if (count > 0) std::memcpy(data_, from, count);
}

document::ImageDocument documentShape(const InterleavedImage& image) {
    // Multiplied in 64 bits: 70000 x 70000 is 4,900,000,000, more than 32 bits hold.
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0) {
        throw ImageError("the image is empty");
    }
    // Each side is checked as well as the product, since the bounds below store them as signed
    // 32-bit numbers.
    if (pixels > document::maxDocumentPixels || image.width > INT32_MAX || image.height > INT32_MAX) {
        throw ImageError("the image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " pixels is too large");
    }
    const std::size_t bytesPerSample = static_cast<std::size_t>(image.depth / 8);
    const std::size_t samplesPerPixel = image.channelTypes.size() + (image.hasAlpha ? 1 : 0);
    // An exact match is required: 10 x 10 pixels of 16-bit colour in three channels with alpha
    // need 100 x 4 x 2 = 800 bytes.
    if (image.samples.size() != pixels * samplesPerPixel * bytesPerSample) {
        throw ImageError("decoded samples do not match the image size");
    }
    document::ImageDocument result;
    result.imageMode = image.imageMode;
    result.depth = image.depth;
    result.bounds = VRect{0, 0, static_cast<std::int32_t>(image.height), static_cast<std::int32_t>(image.width)};
    result.channelTypes = image.channelTypes;
    result.icc = image.icc;
    result.colourPlanes.resize(image.channelTypes.size());
    // An empty but present value marks that the document has transparency.
    if (image.hasAlpha) {
        result.transparency.emplace();
    }
    return result;
}

void splitIntoPlanes(const InterleavedImage& image, std::span<std::uint8_t* const> planes) {
    splitRange(image, planes, 0, std::uint64_t{image.width} * image.height);
}

// Takes the image by value because its samples are destroyed on the way. Call documentShape first:
// the row size is derived from the buffer's length and is right only when that matches the shape.
void splitIntoPlanesReleasing(InterleavedImage image, std::span<std::uint8_t* const> planes,
                              const std::function<void(std::uint32_t first, std::uint32_t end)>& ahead) {
    const std::size_t rowBytes = image.samples.size() / std::max<std::uint32_t>(image.height, 1);
    // Rows of 30,000 bytes go 559 to a step; a row longer than a step still goes alone, so the
    // loop always advances.
    const std::uint32_t rowsAStep =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, releaseStepBytes / std::max<std::size_t>(rowBytes, 1)));
    // Only a large buffer is given back: a small one lies among others on the heap, with little to give.
    const bool release = image.samples.size() >= releasedSamplesAtLeast;
    const auto start = reinterpret_cast<std::uintptr_t>(image.samples.data());
    // Rounded up, because the page the buffer starts in may also hold other heap data. With pages
    // of 4096 bytes a start of 0x10010 gives 0x11000.
    std::uintptr_t released = (start + pageBytes() - 1) & ~(pageBytes() - 1); // the first whole page
    for (std::uint32_t first = 0; first < image.height; first += std::min(rowsAStep, image.height - first)) {
        const std::uint32_t end = first + std::min(rowsAStep, image.height - first);
        ahead(first, end);
        splitRange(image, planes, std::uint64_t{first} * image.width, std::uint64_t{end} * image.width);
        // Rounded down, because the page in which this step ends may hold the start of rows not
        // yet split; it goes with a later step.
        const std::uintptr_t read = (start + std::uint64_t{end} * rowBytes) & ~(pageBytes() - 1);
        // A step may finish no new whole page, and the subtraction below would then wrap.
        if (release && read > released) {
            // Zeros, should anything touch them again; nothing does.
            ::madvise(reinterpret_cast<void*>(released), read - released, MADV_DONTNEED);
            released = read;
        }
    }
}

// The shape is checked before any plane is allocated, so a bad image fails early. Samples and
// planes are both held whole here, unlike in splitIntoPlanesReleasing.
document::ImageDocument toDocument(InterleavedImage image) {
    document::ImageDocument result = documentShape(image);
    const std::uint64_t planeBytes = result.pixelCount() * result.bytesPerSample();
    // Each plane made on its own: a prototype copied into each would hold one plane more at the peak.
    std::vector<std::vector<std::uint8_t>> planes(result.colourPlanes.size() + (image.hasAlpha ? 1 : 0));
    // The pointers stay good through the split because no plane is resized after its own is taken.
    std::vector<std::uint8_t*> outputs;
    for (auto& plane : planes) {
        plane.resize(planeBytes);
        outputs.push_back(plane.data());
    }
    splitIntoPlanes(image, outputs);
    if (image.hasAlpha) {
        // The transparency is the last plane; it is moved out and dropped from the list, so that
        // colourPlanes matches channelTypes in count.
        result.transparency = std::move(planes.back());
        planes.pop_back();
    }
    result.colourPlanes = std::move(planes);
    return result;
}

} // namespace imaging
