// A large sequential JPEG is decoded in bands side by side (DecodeJpeg.cpp):
// every subsampling, with and without restart markers, at sizes that are
// no multiple of the iMCU rows, gives the bytes of one libjpeg reader
// decoding it from the top, and a file damaged anywhere is refused whole.
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/ImageFixtures.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sampling {
    const char* name;
    int components;
    int horizontal; // the luma's factors; chroma 1 x 1
    int vertical;
};

// A baseline JPEG of `samples` at quality 90, the luma sampled as `sampling`
// says, a restart marker every `restart` MCUs (0: none).
Bytes jpegOf(std::uint32_t width, std::uint32_t height, const Sampling& sampling, unsigned restart,
             const Bytes& samples) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = sampling.components;
    info.in_color_space = sampling.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = sampling.horizontal;
    info.comp_info[0].v_samp_factor = sampling.vertical;
    for (int c = 1; c < sampling.components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    info.restart_interval = restart;
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(sampling.components);
    while (info.next_scanline < height) {
        auto* row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// One libjpeg reader from the top, with the decoder's settings: its defaults, RGB or gray out.
Bytes decodedFromTheTop(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components);
    Bytes samples(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}

Bytes interleaved(const document::ImageDocument& document) {
    Bytes samples;
    samples.reserve(document.pixelCount() * document.colourPlanes.size());
    for (std::size_t p = 0; p < document.pixelCount(); ++p) {
        for (const auto& plane : document.colourPlanes) samples.push_back(plane[p]);
    }
    return samples;
}

document::ImageDocument decoded(const Bytes& file) {
    return imaging::decodeImage(imaging::ImageInput::fromBytes(file, "test.jpg")).document;
}

// Over four megapixels, for four bands; rows and columns no multiple of 16 or 32.
constexpr std::uint32_t width = 2051;
constexpr std::uint32_t height = 2045;

TEST(JpegBands, EverySubsamplingGivesTheBytesOfOneReaderFromTheTop) {
    const Sampling samplings[] = {
        {"4:4:4", 3, 1, 1}, {"4:2:2", 3, 2, 1}, {"4:2:0", 3, 2, 2},
        {"4:4:0", 3, 1, 2}, {"4:1:1", 3, 4, 1}, {"gray", 1, 1, 1},
    };
    for (const Sampling& sampling : samplings) {
        const auto components = static_cast<std::uint32_t>(sampling.components);
        const Bytes samples = tooltest::patternSamples(width, height, components, 3);
        for (const unsigned restart : {0u, 7u}) {
            const Bytes file = jpegOf(width, height, sampling, restart, samples);
            EXPECT_EQ(interleaved(decoded(file)), decodedFromTheTop(file))
                << sampling.name << ", restart interval " << restart;
        }
    }
}

TEST(JpegBands, AFileDamagedAnywhereIsRefusedWhole) {
    const Sampling sampling{"4:2:0", 3, 2, 2};
    const Bytes file = jpegOf(width, height, sampling, 0, tooltest::patternSamples(width, height, 3, 5));
    // Where each band's rows lie in the data, and in the last one, which alone reads to the end.
    for (const double at : {0.1, 0.4, 0.6, 0.97}) {
        Bytes damaged = file;
        const auto first = static_cast<std::size_t>(static_cast<double>(file.size()) * at);
        // A marker in the entropy-coded data, which libjpeg warns of.
        damaged[first] = 0xFF;
        damaged[first + 1] = 0xD0 + 3;
        try {
            decoded(damaged);
            ADD_FAILURE() << "damaged at " << at << " of the file: decoded";
        } catch (const imaging::ImageError& error) {
            EXPECT_EQ(std::string(error.what()), "the JPEG file test.jpg is damaged or truncated") << at;
        }
    }
}

} // namespace
