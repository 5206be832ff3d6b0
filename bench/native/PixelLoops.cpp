/*
 * Times four pixel loops at one image size, each beside a reference that moves the same bytes and
 * computes little or nothing. A single LoopData owns the pixel buffer and the two entry arrays.
 * Each loop's function wraps its work and its reference as two passes over those arrays, and
 * LoopData::time sends the pair through timePair to timeSideBySide. The passes write into the
 * shared arrays, so a later loop works on whatever bytes an earlier one left; their values do not
 * matter, only how many are moved.
 */
#include "bench/PixelLoops.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "capture/CaptureBuffers.h"
#include "color/DocumentProfileConversion.h"
#include "color/HostColorSpaceConversion.h"
#include "color/ProfileChunkCoding.h"
#include "simhost/HostDocument.h"

namespace {

// Being volatile, a store here cannot be dropped, so the byte that a pass reads from its result
// must really have been produced.
volatile std::uint8_t sink = 0; // keeps every pass's result observable

using Pass = std::function<void()>;

// `count` passes in a row, timed as one.
double timePasses(const Pass& pass, int count) {
    // The steady clock never steps back, so the difference cannot turn negative when the system
    // time is adjusted. Calling through std::function costs once a pass, not once a pixel.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        pass();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

LoopFigures timePair(const char* loop, const char* reference, CaptureKind capture, std::int32_t side,
                     std::uint64_t pixels, int repetitions, const Pass& loopPass, const Pass& referencePass) {
    // One untimed pass of each takes the page faults and cold caches, so loopOnce and
    // referenceOnce come from warm memory. They decide how timeSideBySide counts: 0.05 s is over
    // twice the 0.020 s minimum and gives one run a timing, while a loop of 0.005 s is timed
    // afresh and raised to ceil(1.2 * 0.020 / 0.005) = 5 runs.
    loopPass();
    referencePass();
    const auto loopRuns = [&](int count) { return timePasses(loopPass, count); };
    const auto referenceRuns = [&](int count) { return timePasses(referencePass, count); };
    const double loopOnce = loopRuns(1);
    const double referenceOnce = referenceRuns(1);
    return LoopFigures{loop, reference, capture,
                       side, pixels,    timeSideBySide(loopRuns, referenceRuns, repetitions, loopOnce, referenceOnce)};
}

// Calls `step(start, count)` for each chunk of at most `chunk` pixels.
template <typename Step>
void forEachChunk(std::uint64_t pixels, std::uint32_t chunk, Step step) {
    // With 10 pixels and a chunk of 4 the steps are (0, 4), (4, 4) and (8, 2). No step ever gets a
    // count of 0, and zero pixels give no step. `chunk` must not be 0, or `start` would never
    // advance.
    for (std::uint64_t start = 0; start < pixels; start += chunk) {
        step(start, static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, pixels - start)));
    }
}

// A capture's pixels, touched and patterned, and the engine's two arrays,
// shared by every loop's timing.
struct LoopData {
    // Members are initialised in the order they are declared: `bytes` is computed from `pixels`
    // and sizes `buffer`, so these must stay in this order.
    std::int32_t side = 0;
    std::uint64_t pixels = 0;
    std::size_t bytes = 0;
    int repetitions = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::unique_ptr<icm::Color[]> input;
    std::unique_ptr<icm::Color[]> output;

    LoopData(std::int32_t sideLength, int repeats)
        : side(sideLength), pixels(static_cast<std::uint64_t>(sideLength) * static_cast<std::uint64_t>(sideLength)),
          bytes(static_cast<std::size_t>(pixels) * 4), repetitions(repeats),
          buffer(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)),
          input(std::make_unique<icm::Color[]>(kProfileChunkColors)),
          output(std::make_unique<icm::Color[]>(kProfileChunkColors)) {
        // Writes every byte, because `buffer` was allocated without being filled. The pattern is
        // laid out in rows of 4096 pixels (16384 bytes) whatever `side` is: byte 16390 is sample 2
        // of column 1 in row 1.
        for (std::size_t i = 0; i < bytes; ++i) {
            buffer[i] = simhost::patternSample(static_cast<int>(i % 4), static_cast<std::int32_t>(i / 4 % 4096),
                                               static_cast<std::int32_t>(i / 16384));
        }
        // Only the decode reads `output`, so it needs varied values here. The products are cut to
        // 16 bits: entry 9 gets red 9 * 7919 = 71271, less 65536, which is 5735.
        for (std::uint32_t i = 0; i < kProfileChunkColors; ++i) {
            output[i].rgb.red = static_cast<std::uint16_t>(i * 7919u);
            output[i].rgb.green = static_cast<std::uint16_t>(i * 104729u);
            output[i].rgb.blue = static_cast<std::uint16_t>(i * 1299709u);
        }
    }

    LoopFigures time(const char* loop, const char* reference, CaptureKind capture, const Pass& loopPass,
                     const Pass& referencePass) const {
        return timePair(loop, reference, capture, side, pixels, repetitions, loopPass, referencePass);
    }
};

LoopFigures timeAlphaLaneInitialisation(const LoopData& data) {
    const std::uint64_t pixels = data.pixels;
    const std::size_t bytes = data.bytes;
    return data.time(
        "alpha-lane initialisation (allocateCaptureBuffers)", "allocation + memset, 5 B/px", CaptureKind::rgb,
        [&] {
            // Allocation and release both fall inside the timed pass, in the reference as well,
            // since the buffers die at the end of each lambda.
            const CaptureBuffers buffers = allocateCaptureBuffers(pixels);
            // Reads the last byte of both buffers, so that neither fill can be left out as unused.
            // This needs at least one pixel.
            sink = static_cast<std::uint8_t>(buffers.sourcePixels[bytes - 1] ^ buffers.selectionMask[pixels - 1]);
        },
        [&] {
            // Allocated without initialisation so that the memset is the only fill; a plain
            // make_unique would zero the bytes first and make the reference write them twice.
            const auto source = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
            std::memset(source.get(), 0, bytes);
            const auto mask = std::make_unique_for_overwrite<std::uint8_t[]>(pixels);
            std::memset(mask.get(), 255, pixels);
            sink = static_cast<std::uint8_t>(source[bytes - 1] ^ mask[pixels - 1]);
        });
}

// The encode reads 4 bytes a pixel and stores one 8-byte word into each
// 16-byte entry; the decode loads one 8-byte word from each entry and
// stores 4 bytes a pixel. Their references make the same loads and
// stores with nothing computed: the encode's widens the 4 bytes to the
// word as they are, the decode's folds the word's halves together.
LoopFigures timeInkEncode(const LoopData& data) {
    const std::uint8_t* const pixelBytes = data.buffer.get();
    icm::Color* const input = data.input.get();
    return data.time(
        "CMYK encode (encodeInkChunk)", "4 B/px into 8 B of each entry", CaptureKind::cmykProfileWay,
        [&] {
            // Every chunk is encoded into the same kProfileChunkColors entries, so `input` stays
            // small whatever the image size, and entry 0 is rewritten by each chunk.
            forEachChunk(data.pixels, kProfileChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                encodeInkChunk(pixelBytes + start * 4, input, count);
            });
            sink = input[0].storage[0];
        },
        [&] {
            forEachChunk(data.pixels, kProfileChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                const std::uint8_t* const chunk = pixelBytes + start * 4;
                for (std::uint32_t i = 0; i < count; ++i) {
                    std::uint32_t samples = 0;
                    // memcpy makes the 4-byte load valid at any alignment. The bytes 0x44332211
                    // become the word 0x0000000044332211, so a full 8 bytes are still stored.
                    std::memcpy(&samples, chunk + std::size_t{i} * 4, 4);
                    const std::uint64_t word = samples;
                    std::memcpy(input[i].storage, &word, 8);
                }
            });
            sink = input[0].storage[0];
        });
}

LoopFigures timeRgbDecode(const LoopData& data) {
    // `data` is const, but that does not reach through its unique_ptr, so the pixels can be
    // written here.
    std::uint8_t* const pixelBytes = data.buffer.get();
    const icm::Color* const output = data.output.get();
    return data.time(
        "RGB decode (decodeRgbChunk)", "8 B of each entry into 4 B/px", CaptureKind::cmykProfileWay,
        [&] {
            forEachChunk(data.pixels, kProfileChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                decodeRgbChunk(output, pixelBytes + start * 4, count);
            });
            sink = pixelBytes[data.bytes - 1];
        },
        [&] {
            forEachChunk(data.pixels, kProfileChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                std::uint8_t* const chunk = pixelBytes + start * 4;
                for (std::uint32_t i = 0; i < count; ++i) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, output[i].storage, 8);
                    // The XOR uses both halves, so the load cannot shrink to 4 bytes:
                    // 0x0000000500000003 folds to 3 ^ 5 = 6.
                    const auto samples = static_cast<std::uint32_t>(word ^ (word >> 32));
                    std::memcpy(chunk + std::size_t{i} * 4, &samples, 4);
                }
            });
            sink = pixelBytes[data.bytes - 1];
        });
}

LoopFigures timeHostRgbShift(const LoopData& data) {
    std::uint8_t* const pixelBytes = data.buffer.get();
    return data.time(
        "host-way shift (moveHostRgbDown)", "memmove of the pixel bytes", CaptureKind::cmykHostWay,
        [&] {
            forEachChunk(data.pixels, kHostChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                moveHostRgbDown(pixelBytes + start * 4, count);
            });
            sink = pixelBytes[data.bytes - 1];
        },
        [&] {
            forEachChunk(data.pixels, kHostChunkColors, [&](std::uint64_t start, std::uint32_t count) {
                // Source and destination overlap, which memmove allows and memcpy does not. A
                // chunk of 3 pixels moves 11 bytes, from offsets 1 to 11 down to 0 to 10, so
                // nothing beyond the chunk is read.
                std::memmove(pixelBytes + start * 4, pixelBytes + start * 4 + 1, std::size_t{count} * 4 - 1);
            });
            sink = pixelBytes[data.bytes - 1];
        });
}

} // namespace

std::vector<LoopFigures> timePixelLoops(std::int32_t side, int repetitions) {
    const LoopData data(side, repetitions);
    std::vector<LoopFigures> figures;
    // The figures come back in the order of this list. The functions share one signature, so a
    // further loop needs only its function and an entry here.
    for (LoopFigures (*timeLoop)(const LoopData&) :
         {timeAlphaLaneInitialisation, timeInkEncode, timeRgbDecode, timeHostRgbShift}) {
        figures.push_back(timeLoop(data));
    }
    return figures;
}
