/*
 * Does the least work a capture needs, as a plug-in that the simulated host calls. An
 * ActiveFloorJob publishes the job, floorPluginMain picks it up on the start selector, and
 * runFloor reads the channels, converts by the job's kind, reads transparency and selection and
 * writes three files. Failures travel inside as exceptions and leave as a result code. For the
 * profile way encodeDocumentColours must have filled the job beforehand.
 */
#include "bench/FloorCapture.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ColorEngineTransform.h"
#include "bench/RuntimeFiles.h"
#include "color/ColorEncoding.h"
#include "host/ColorSpace.h"

namespace {

// The host calls the entry point with its own fixed arguments, so the job reaches it through this
// pointer. There is one for the whole program, hence one floor run at a time.
FloorJob* activeJob = nullptr;

constexpr std::uint32_t kEngineChunk = 8192;
// The largest count that fits the 16-bit signed parameter of Convert8.
constexpr std::uint32_t kHostChunk = 32767;

// The read the module makes: the whole region, one lane of an interleaved buffer.
void readPlane(const ExportRecord* record, const ReadChannelDesc* channel, const VRect& region, std::uint8_t* buffer,
               std::int32_t bytesPerPixel, std::int32_t lane) {
    if (channel == nullptr) {
        throw std::runtime_error("the document lacks a channel");
    }
    const std::int32_t width = region.right - region.left;
    const std::int32_t height = region.bottom - region.top;
    // Source and destination have the same size, so nothing is scaled. The rectangle lists the
    // bottom before the right, so height comes before width.
    PSScaling scaling{region, VRect{0, 0, height, width}};
    // Distances are in bits. For lane 3 of a 4-byte pixel, samples lie 32 bits apart and start at
    // bit 24; a row of 1024 pixels takes 32,768 bits.
    PixelMemoryDesc destination{buffer, width * bytesPerPixel * 8, bytesPerPixel * 8, lane * 8, 8};
    VRect wrote{0, 0, 0, 0};
    if (record->channelPortProcs->readPixelsProc(channel->port, &scaling, &scaling.destinationRect, &destination,
                                                 &wrote) != 0) {
        throw std::runtime_error("ReadPixels failed");
    }
}

void hostConvert(const ExportRecord* record, std::uint8_t* pixels, std::uint64_t pixelCount) {
    SPBasicSuite* basic = record->sSPBasic;
    const void* acquired = nullptr;
    if (basic->AcquireSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, &acquired) != 0 || acquired == nullptr) {
        throw std::runtime_error("no colour-space suite");
    }
    const auto* suite = static_cast<const PSColorSpaceSuite1*>(acquired);
    bool converted = true;
    // For 1,048,576 pixels this makes 33 calls, the last with 32 pixels. The first failure ends
    // the loop.
    for (std::uint64_t start = 0; start < pixelCount && converted; start += kHostChunk) {
        const auto count = static_cast<std::int16_t>(std::min<std::uint64_t>(kHostChunk, pixelCount - start));
        // Converts in place, four bytes a pixel.
        converted = suite->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace,
                                    reinterpret_cast<Color8*>(pixels + start * 4), count) == 0;
    }
    // Released before the throw below, so that a failed conversion does not keep the suite
    // acquired.
    basic->ReleaseSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion);
    if (!converted) {
        throw std::runtime_error("Convert8 failed");
    }
}

void engineConvert(const ReadImageDocumentDesc* document, FloorJob& job, std::uint64_t pixelCount) {
    const ColorEngineTransform transform(document->iCCprofileData, document->iCCprofileSize);
    // One buffer serves every chunk: each overwrites the last, and `pixels` never receives these
    // colours. A profile-way source file from the floor is thus not a converted picture.
    const auto output = std::make_unique<icm::Color[]>(kEngineChunk);
    for (std::uint64_t start = 0; start < pixelCount; start += kEngineChunk) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kEngineChunk, pixelCount - start));
        // `encodedColours` must hold at least `pixelCount` entries, as no bound is checked here.
        transform.translate(job.encodedColours.data() + start, count, output.get());
    }
}

void runFloor(const ExportRecord* record, FloorJob& job) {
    const ReadImageDocumentDesc* document = record->documentInfo;
    const VRect& region = job.region;
    const std::int32_t width = region.right - region.left;
    const std::int32_t height = region.bottom - region.top;
    const auto pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Zeroing the buffers would add a pass over the memory that the reads make needless.
    const auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(pixelCount * 4);
    const auto mask = std::make_unique_for_overwrite<std::uint8_t[]>(pixelCount);

    std::int32_t lane = 0;
    // A channel's place in the list decides its lane: 0 to 2 for RGB, 0 to 3 for CMYK. A longer
    // list would spill into the next pixel.
    for (const ReadChannelDesc* node = document->mergedCompositeChannels; node != nullptr; node = node->next) {
        readPlane(record, node, region, pixels.get(), 4, lane++);
    }
    if (job.kind == CaptureKind::cmykHostWay) {
        hostConvert(record, pixels.get(), pixelCount);
    } else if (job.kind == CaptureKind::cmykProfileWay) {
        engineConvert(document, job, pixelCount);
    }
    // Must follow the conversion: in a CMYK document lane 3 holds the black ink until then, and
    // transparency replaces it. In RGB this is the first write to the lane.
    readPlane(record, document->mergedTransparency, region, pixels.get(), 4, 3);
    readPlane(record, document->selection, region, mask.get(), 1, 0);

    const std::string text = "{\"ok\":true,\"width\":" + std::to_string(width) +
                             ",\"height\":" + std::to_string(height) + ",\"protocol\":1}";
    // The first write that fails skips the ones after it.
    if (!writeWholeFile(job.sourcePath, pixels.get(), pixelCount * 4) ||
        !writeWholeFile(job.maskPath, mask.get(), pixelCount) ||
        !writeWholeFile(job.recordPath, text.data(), text.size())) {
        throw std::runtime_error("a file write failed");
    }
}

} // namespace

// Gives one entry per pixel, row by row from the region's top left corner. Throws when one of the
// four inks is absent.
std::vector<icm::Color> encodeDocumentColours(const simhost::HostDocument& document, const VRect& region) {
    const std::int32_t width = region.right - region.left;
    const std::int32_t height = region.bottom - region.top;
    std::vector<icm::Color> colours(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const simhost::Channel* channels[4] = {};
    for (std::int16_t lane = 0; lane < 4; ++lane) {
        channels[lane] = document.lastCompositeOfType(static_cast<std::int16_t>(ctCyan + lane));
        if (channels[lane] == nullptr) {
            throw std::runtime_error("a CMYK document needs all four colour channels");
        }
    }
    std::size_t i = 0;
    for (std::int32_t y = region.top; y < region.bottom; ++y) {
        for (std::int32_t x = region.left; x < region.right; ++x, ++i) {
            colours[i].cmyk.cyan = encodeInk(document.sample(*channels[0], x, y));
            colours[i].cmyk.magenta = encodeInk(document.sample(*channels[1], x, y));
            colours[i].cmyk.yellow = encodeInk(document.sample(*channels[2], x, y));
            colours[i].cmyk.black = encodeInk(document.sample(*channels[3], x, y));
        }
    }
    return colours;
}

void floorPluginMain(std::int16_t selector, ExportRecord* exportRecord, std::intptr_t*, std::int16_t* result) {
    *result = 0;
    // Other selectors are answered with success and no work, since the host may call the entry
    // more than once in a run.
    if (selector != exportSelectorStart || activeJob == nullptr) {
        return;
    }
    try {
        // Cleared first, so that a throw from runFloor leaves it false even if an earlier run
        // succeeded. The exception stops here and becomes -1, because the caller expects a result
        // code; its text is dropped.
        activeJob->succeeded = false;
        runFloor(exportRecord, *activeJob);
        activeJob->succeeded = true;
    } catch (const std::exception&) {
        *result = -1;
    }
}

// Keeps only the address, so the job must outlive this object.
ActiveFloorJob::ActiveFloorJob(FloorJob& job) {
    activeJob = &job;
}

ActiveFloorJob::~ActiveFloorJob() {
    // Sets null and not an earlier job, so these objects must not be nested.
    activeJob = nullptr;
}
