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

// The samples read in a step of a band before its pages can be given back.
constexpr std::uint64_t releaseStepPixels = std::uint64_t{1} << 18;

std::uintptr_t pageBytes() {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

std::uintptr_t pageDown(const std::uint8_t* at) {
    return reinterpret_cast<std::uintptr_t>(at) & ~(pageBytes() - 1);
}

// Gives the whole pages from `from` (a page boundary) up to `to` back to the
// system, which has them as zeros should anything touch them again.
void releasePages(std::uintptr_t from, const std::uint8_t* to) {
    const std::uintptr_t end = pageDown(to);
    if (end > from) {
        ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
    }
}

// 8-bit samples, `count` a pixel, into their planes in one pass; with
// `release`, the samples' pages given back as the pass leaves them.
template <std::size_t count>
void splitBytesOfBand(const std::uint8_t* in, std::uint64_t first, std::uint64_t end,
                      std::span<std::uint8_t* const> planes, bool release) {
    std::uint8_t* out[count];
    for (std::size_t s = 0; s < count; ++s) {
        out[s] = planes[s];
    }
    const std::uint8_t* start = in + first * count;
    // From the band's first whole page: a page it shares with the band before is never given back.
    std::uintptr_t released = (reinterpret_cast<std::uintptr_t>(start) + pageBytes() - 1) & ~(pageBytes() - 1);
    for (std::uint64_t step = first; step < end; step += releaseStepPixels) {
        const std::uint64_t stepEnd = std::min(end, step + releaseStepPixels);
        const std::uint8_t* from = in + step * count;
        for (std::uint64_t p = step; p < stepEnd; ++p, from += count) {
            for (std::size_t s = 0; s < count; ++s) {
                out[s][p] = from[s];
            }
        }
        if (release) {
            releasePages(released, from);
            released = std::max(released, pageDown(from));
        }
    }
}

// The same, a large image in up to four bands side by side (one band for
// every 4 megapixels): the split of a 100-megapixel image takes a core's
// memory bandwidth for a good part of a second.
template <std::size_t count>
void splitBytes(const std::uint8_t* in, std::uint64_t pixels, std::span<std::uint8_t* const> planes, bool release) {
    const std::uint64_t bands = std::clamp<std::uint64_t>(pixels >> 22, 1, 4);
    std::vector<std::thread> others;
    std::uint64_t done = 0; // the pixels before this are split, or in a thread's band
    try {
        for (std::uint64_t b = bands - 1; b >= 1; --b) {
            others.emplace_back(splitBytesOfBand<count>, in, pixels * b / bands, pixels * (b + 1) / bands, planes,
                                release);
        }
        done = pixels / bands;
    } catch (const std::system_error&) {
        // No more threads: this one splits what no thread took.
        done = pixels * (bands - others.size()) / bands;
    }
    splitBytesOfBand<count>(in, 0, done, planes, release);
    for (auto& other : others) {
        other.join();
    }
}

// Any samples: one sample at a time, 16-bit ones little-endian in the planes.
void splitSamples(const std::uint8_t* in, std::uint64_t pixels, std::size_t bytesPerSample,
                  std::span<std::uint8_t* const> planes) {
    for (std::uint64_t p = 0; p < pixels; ++p) {
        for (std::uint8_t* plane : planes) {
            std::uint8_t* out = plane + p * bytesPerSample;
            if (bytesPerSample == 1) {
                *out = *in;
            } else {
                std::uint16_t value;
                std::memcpy(&value, in, 2);
                out[0] = static_cast<std::uint8_t>(value);
                out[1] = static_cast<std::uint8_t>(value >> 8);
            }
            in += bytesPerSample;
        }
    }
}

} // namespace

SampleBuffer::~SampleBuffer() {
    std::free(data_);
}

SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void SampleBuffer::resize(std::size_t size, std::size_t limit) {
    if (size > capacity_) {
        constexpr std::size_t step = std::size_t{1} << 20;
        std::size_t capacity = std::max({size, std::min(limit, std::max(step, capacity_ * 2))});
        auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = grown;
        capacity_ = capacity;
    }
    if (size > size_) {
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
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

std::uint8_t* SampleBuffer::append(std::size_t count, std::size_t limit) {
    const std::size_t at = size_;
    resize(size_ + count, limit);
    return data_ + at;
}

void SampleBuffer::assign(const std::uint8_t* from, std::size_t count) {
    resize(0);
    resize(count);
    if (count > 0) std::memcpy(data_, from, count);
}

document::ImageDocument documentShape(const InterleavedImage& image) {
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0) {
        throw ImageError("the image is empty");
    }
    if (pixels > document::maxDocumentPixels || image.width > INT32_MAX || image.height > INT32_MAX) {
        throw ImageError("the image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " pixels is too large");
    }
    const std::size_t bytesPerSample = static_cast<std::size_t>(image.depth / 8);
    const std::size_t samplesPerPixel = image.channelTypes.size() + (image.hasAlpha ? 1 : 0);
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
    if (image.hasAlpha) {
        result.transparency.emplace();
    }
    return result;
}

namespace {

void splitWith(const InterleavedImage& image, std::span<std::uint8_t* const> planes, bool release) {
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    const std::size_t bytesPerSample = static_cast<std::size_t>(image.depth / 8);
    const std::uint8_t* in = image.samples.data();
    switch (bytesPerSample == 1 ? planes.size() : 0) {
    case 1: splitBytes<1>(in, pixels, planes, release); break;
    case 3: splitBytes<3>(in, pixels, planes, release); break;
    case 4: splitBytes<4>(in, pixels, planes, release); break;
    case 5: splitBytes<5>(in, pixels, planes, release); break;
    default: splitSamples(in, pixels, bytesPerSample, planes); break;
    }
    if (image.invertColour) {
        const std::size_t planeBytes = pixels * bytesPerSample;
        for (std::size_t s = 0; s < image.channelTypes.size(); ++s) {
            for (std::uint8_t* byte = planes[s]; byte != planes[s] + planeBytes; ++byte) {
                *byte = static_cast<std::uint8_t>(255 - *byte); // 16-bit: 65535 - v is the complement of both bytes
            }
        }
    }
}

} // namespace

void splitIntoPlanes(const InterleavedImage& image, std::span<std::uint8_t* const> planes) {
    splitWith(image, planes, false);
}

void splitIntoPlanesReleasing(InterleavedImage image, std::span<std::uint8_t* const> planes) {
    // Only a large buffer: a small one lies among others on the heap, and there is little to give back.
    splitWith(image, planes, image.samples.size() >= releasedSamplesAtLeast);
}

document::ImageDocument toDocument(InterleavedImage image) {
    document::ImageDocument result = documentShape(image);
    const std::uint64_t planeBytes = result.pixelCount() * result.bytesPerSample();
    // Each plane made on its own: a prototype copied into each would hold one plane more at the peak.
    std::vector<std::vector<std::uint8_t>> planes(result.colourPlanes.size() + (image.hasAlpha ? 1 : 0));
    std::vector<std::uint8_t*> outputs;
    for (auto& plane : planes) {
        plane.resize(planeBytes);
        outputs.push_back(plane.data());
    }
    splitIntoPlanes(image, outputs);
    if (image.hasAlpha) {
        result.transparency = std::move(planes.back());
        planes.pop_back();
    }
    result.colourPlanes = std::move(planes);
    return result;
}

} // namespace imaging
