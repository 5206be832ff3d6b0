/*
 * Runs the module and the floor through one simulated host over the same document, times each, and
 * compares the files on disk with bytes worked out from the document. Both write to the three
 * paths held in floor_, and each run deletes those files first. checkModuleOutput reads whatever
 * the latest run left, so it belongs after runModule and before the next runFloor. RGB and
 * host-way pixels are compared in full, profile-way pixels only in the engine's first and last
 * chunk.
 */
#include "bench/CaptureCase.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ColorEngineTransform.h"
#include "bench/RuntimeFiles.h"
#include "color/ColorEncoding.h"
#include "simhost/ExpectedOutput.h"
#include "tools/capture-folder/CaptureFiles.h"

namespace {

simhost::HostDocument makeDocument(CaptureKind kind, std::int32_t side, const std::vector<std::uint8_t>& cmykProfile) {
    const VRect bounds{0, 0, side, side};
    const simhost::Extras extras{.transparency = true, .selection = true};
    if (kind == CaptureKind::rgb) {
        return simhost::HostDocument::rgb(bounds, extras);
    }
    simhost::HostDocument document = simhost::HostDocument::cmyk(bounds, extras);
    // Only this kind uses cmykProfile; the host way keeps its CMYK document without an embedded
    // profile.
    if (kind == CaptureKind::cmykProfileWay) {
        document.icc = simhost::IccProfile::embedded(cmykProfile);
    }
    return document;
}

double secondsOf(const std::chrono::steady_clock::duration& elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

void expectBytes(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, const char* what) {
    // The sizes must agree before the contents are compared: std::mismatch below is given no end
    // for expected and would read past a shorter one.
    if (actual.size() != expected.size()) {
        throw std::runtime_error(std::string(what) + " has " + std::to_string(actual.size()) + " bytes, not " +
                                 std::to_string(expected.size()));
    }
    // The reported offset counts bytes from 0. In source.rgba, with four bytes a pixel, byte 4098
    // is lane 2 of pixel 1024.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (mismatch.first != actual.end()) {
        throw std::runtime_error(std::string(what) + " differs first at byte " +
                                 std::to_string(mismatch.first - actual.begin()));
    }
}

// The profile way's pixels of the chunk from pixel `start`, as the engine
// converts them, with the document's transparency in lane 3.
void expectProfileChunk(const simhost::HostDocument& document, const std::vector<std::uint8_t>& pixels,
                        const ColorEngineTransform& transform, std::int32_t side, std::uint64_t start,
                        std::uint32_t count) {
    auto input = std::make_unique<icm::Color[]>(count);
    auto output = std::make_unique<icm::Color[]>(count);
    const simhost::Channel* channels[4] = {};
    for (std::int16_t lane = 0; lane < 4; ++lane) {
        // Relies on the four ink types having consecutive values from ctCyan. The document must
        // have all four channels, since the pointers are used below without a test.
        channels[lane] = document.lastCompositeOfType(static_cast<std::int16_t>(ctCyan + lane));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Pixels are numbered row by row: at side 1024, pixel 2050 is x = 2, y = 2.
        const auto x = static_cast<std::int32_t>((start + i) % static_cast<std::uint64_t>(side));
        const auto y = static_cast<std::int32_t>((start + i) / static_cast<std::uint64_t>(side));
        input[i].cmyk.cyan = encodeInk(document.sample(*channels[0], x, y));
        input[i].cmyk.magenta = encodeInk(document.sample(*channels[1], x, y));
        input[i].cmyk.yellow = encodeInk(document.sample(*channels[2], x, y));
        input[i].cmyk.black = encodeInk(document.sample(*channels[3], x, y));
    }
    // The whole chunk goes to the engine in one call.
    transform.translate(input.get(), count, output.get());
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto x = static_cast<std::int32_t>((start + i) % static_cast<std::uint64_t>(side));
        const auto y = static_cast<std::int32_t>((start + i) / static_cast<std::uint64_t>(side));
        const std::uint8_t expected[4] = {decodeChannel(output[i].rgb.red), decodeChannel(output[i].rgb.green),
                                          decodeChannel(output[i].rgb.blue),
                                          document.sample(*document.transparency, x, y)};
        // Reads pixels without a bounds check; the caller must have made sure that it holds four
        // bytes for every pixel of the document.
        if (!std::equal(expected, expected + 4, pixels.begin() + static_cast<std::ptrdiff_t>((start + i) * 4))) {
            throw std::runtime_error("source.rgba differs from the colour engine's conversion at pixel " +
                                     std::to_string(start + i));
        }
    }
}

} // namespace

// Keeps a reference to directory, which must outlive the case.
CaptureCase::CaptureCase(CaptureKind kind, std::int32_t side, const std::vector<std::uint8_t>& cmykProfile,
                         const OutputDirectory& directory, bool withFloor)
    : kind_(kind), side_(side), directory_(directory), host_(makeDocument(kind, side, cmykProfile)) {
    // The request carries the directory percent-encoded, while the paths below are plain UTF-8 for
    // this process's own file access.
    host_.request() =
        simhost::Request{}.outputDirectory(directory.encoded()).region(0, 0, side, side).dirty(0).selection(1);
    floor_.kind = kind;
    floor_.region = VRect{0, 0, side, side};
    // These are also the names under which the module's files are removed and checked, so they
    // must match what the module writes.
    floor_.sourcePath = directory.file(capturefolder::sourceFileName);
    floor_.maskPath = directory.file(capturefolder::maskFileName);
    floor_.recordPath = directory.file(capturefolder::recordFileName);
    // Encoded here so that the work stays outside runFloor's timing. It holds one icm::Color for
    // each pixel, 16,777,216 at side 4096, which a case without the floor is spared.
    if (withFloor && kind == CaptureKind::cmykProfileWay) {
        floor_.encodedColours = encodeDocumentColours(host_.document(), floor_.region);
    }
}

// Widened before multiplying, because a 32-bit signed product would overflow from side 46,341.
std::uint64_t CaptureCase::pixelCount() const {
    return static_cast<std::uint64_t>(side_) * static_cast<std::uint64_t>(side_);
}

// Without this, files left by an earlier run could pass for the output of one that wrote nothing.
void CaptureCase::removeOutputs() const {
    removeFile(floor_.sourcePath);
    removeFile(floor_.maskPath);
    removeFile(floor_.recordPath);
}

double CaptureCase::runModule(PluginMainProc module) {
    removeOutputs();
    const auto start = std::chrono::steady_clock::now();
    const simhost::RunReport report = host_.run(module);
    // The clock stops before the report is looked at, so only the host's run is counted.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (report.result != 0) {
        throw std::runtime_error(std::string("the module's capture failed: ") + report.message);
    }
    return secondsOf(elapsed);
}

double CaptureCase::runFloor() {
    removeOutputs();
    // Must exist before the run: floorPluginMain has no parameter for the job and works on the
    // active one. It stays active until this method returns or throws.
    const ActiveFloorJob active(floor_);
    const auto start = std::chrono::steady_clock::now();
    const simhost::RunReport report = host_.run(&floorPluginMain);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Both are needed: the result is what the host reports, succeeded is what the floor's run
    // records in its job.
    if (report.result != 0 || !floor_.succeeded) {
        throw std::runtime_error("the floor's run failed");
    }
    return secondsOf(elapsed);
}

void CaptureCase::checkModuleOutput() {
    const simhost::HostDocument& document = host_.document();
    const VRect region{0, 0, side_, side_};
    const std::vector<std::uint8_t> pixels = readWholeFile(floor_.sourcePath);
    if (kind_ == CaptureKind::cmykProfileWay) {
        // Checked first because expectProfileChunk indexes into pixels by position.
        if (pixels.size() != pixelCount() * 4) {
            throw std::runtime_error("source.rgba has " + std::to_string(pixels.size()) + " bytes");
        }
        // The first and the last chunk of the engine's, in full.
        const ColorEngineTransform transform(document.icc.bytes.data(),
                                             static_cast<std::int32_t>(document.icc.bytes.size()));
        const std::uint64_t chunk = 8192;
        // Subtracting 1 keeps an exact multiple from giving an empty last chunk. Side 1024 has
        // 1,048,576 pixels: 1,048,575 / 8192 is 127, so the last chunk starts at 1,040,384 and has
        // 8192 pixels. Side 100 has 10,000: it starts at 8192 and has 1808. With 8192 pixels or
        // fewer, both calls check the same chunk.
        const std::uint64_t lastStart = (pixelCount() - 1) / chunk * chunk;
        expectProfileChunk(document, pixels, transform, side_, 0,
                           static_cast<std::uint32_t>(std::min(chunk, pixelCount())));
        expectProfileChunk(document, pixels, transform, side_, lastStart,
                           static_cast<std::uint32_t>(pixelCount() - lastStart));
    } else {
        expectBytes(pixels, simhost::expectedSourcePixels(document, region), capturefolder::sourceFileName);
    }
    expectBytes(readWholeFile(floor_.maskPath), simhost::expectedSelectionMask(document, region, true),
                capturefolder::maskFileName);
    // Compared byte for byte, so key order, spacing and the lack of a final newline all count.
    const std::string record =
        "{\"ok\":true,\"width\":" + std::to_string(side_) + ",\"height\":" + std::to_string(side_) + ",\"protocol\":1}";
    expectBytes(readWholeFile(floor_.recordPath), std::vector<std::uint8_t>(record.begin(), record.end()),
                capturefolder::recordFileName);
}
