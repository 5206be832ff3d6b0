#include "color/DocumentProfileConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "color/ColorEncoding.h"
#include "color/ProfileChunkCoding.h"
#include "common/CaptureFailure.h"
#include "common/UniqueHandle.h"
#include "platform/ColorManagement.h"

namespace {

using UniqueProfile = UniqueHandle<icm::ProfileHandle, icm::closeColorProfile>;
using UniqueTransform = UniqueHandle<icm::TransformHandle, icm::deleteColorTransform>;

UniqueProfile openProfile(icm::Profile profile, const char* failure) {
    UniqueProfile handle(icm::openColorProfile(profile, icm::profileRead, icm::fileShareRead, icm::openExisting));
    if (!handle) {
        throw CaptureFailure(failure);
    }
    return handle;
}

// The data colour space of an ICC profile is bytes 16 to 19 of its header.
bool describesCmykData(const void* profileData, std::int32_t profileSize) {
    constexpr std::int32_t colorSpaceOffset = 16;
    return profileSize >= colorSpaceOffset + 4 &&
           std::memcmp(static_cast<const unsigned char*>(profileData) + colorSpaceOffset, "CMYK", 4) == 0;
}

UniqueProfile openDocumentProfile(const void* profileData, std::int32_t profileSize) {
    icm::Profile profile{};
    profile.dwType = icm::profileMemoryBuffer;
    profile.pProfileData = const_cast<void*>(profileData); // the engine only reads it
    profile.cbDataSize = static_cast<icm::Dword>(profileSize);
    return openProfile(profile, "Cannot open document CMYK profile");
}

UniqueProfile openSrgbProfile() {
    Utf16Unit name[icm::maxPathUnits] = {};
    icm::Dword nameBytes = sizeof(name);
    if (!icm::getStandardColorSpaceProfile(icm::standardSrgb, name, &nameBytes)) {
        throw CaptureFailure("Cannot locate sRGB profile");
    }
    name[icm::maxPathUnits - 1] = 0; // the engine's name is terminated; keep it so whatever it wrote
    const std::size_t nameUnits = std::char_traits<Utf16Unit>::length(name);
    icm::Profile profile{};
    profile.dwType = icm::profileFileName;
    profile.pProfileData = name;
    profile.cbDataSize = static_cast<icm::Dword>((nameUnits + 1) * sizeof(Utf16Unit));
    return openProfile(profile, "Cannot open sRGB profile");
}

// A document profile of another data colour space is no CMYK to sRGB
// transform even where the engine builds one: Wine's engine does, and then
// takes the four ink words for that space's channels, wrong colours without a
// failure. Such a transform is given back at once.
UniqueTransform createCmykToSrgbTransform(const UniqueProfile& document, const UniqueProfile& srgb,
                                          bool documentHoldsCmyk) {
    icm::ProfileHandle profiles[2] = {document.get(), srgb.get()};
    icm::Dword intents[1] = {icm::intentRelativeColorimetric};
    UniqueTransform transform(
        icm::createMultiProfileTransform(profiles, 2, intents, 1, icm::bestMode, icm::anyColorModule));
    if (!transform || !documentHoldsCmyk) {
        throw CaptureFailure("Cannot create CMYK to sRGB transform");
    }
    return transform;
}

} // namespace

// Where SSE2 is there (always on x86-64), four colours at a time: a byte b
// unpacked with itself is the word 257 * b, and the complement of that is
// 65535 - 257 * b, encodeInk exactly. The colours left over, and every colour
// elsewhere, go one at a time.
void encodeInkChunk(const std::uint8_t* pixels, icm::Color* input, std::uint32_t count) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i allOnes = _mm_set1_epi32(-1);
    for (; i + 4 <= count; i += 4) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + std::size_t{i} * 4));
        const __m128i first = _mm_xor_si128(_mm_unpacklo_epi8(samples, samples), allOnes);  // colours i, i + 1
        const __m128i second = _mm_xor_si128(_mm_unpackhi_epi8(samples, samples), allOnes); // colours i + 2, i + 3
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&input[i]), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&input[i + 1]), _mm_unpackhi_epi64(first, first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&input[i + 2]), second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&input[i + 3]), _mm_unpackhi_epi64(second, second));
    }
#endif
    for (; i < count; ++i) {
        const std::uint8_t* pixel = pixels + std::size_t{i} * 4;
        input[i].cmyk.cyan = encodeInk(pixel[0]);
        input[i].cmyk.magenta = encodeInk(pixel[1]);
        input[i].cmyk.yellow = encodeInk(pixel[2]);
        input[i].cmyk.black = encodeInk(pixel[3]);
    }
}

// Where SSE2 is there, four colours at a time, in 16-bit lanes: with t the
// word plus 128 (saturated at 65535, which only words that decode to 255
// reach), (t - (t >> 8)) >> 8 equals (word + 128) / 257 for every word, the
// check below runs through all of them. Red, green and blue are the first
// three words of each entry; the fourth comes out as 255 for lane 3.
constexpr bool shiftFormDecodesEveryWord() {
    for (std::uint32_t word = 0; word <= 65535; ++word) {
        const std::uint32_t t = std::min<std::uint32_t>(word + 128, 65535);
        if (((t - (t >> 8)) >> 8) != decodeChannel(static_cast<std::uint16_t>(word))) {
            return false;
        }
    }
    return true;
}
static_assert(shiftFormDecodesEveryWord());

void decodeRgbChunk(const icm::Color* output, std::uint8_t* pixels, std::uint32_t count) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto decodeTwo = [&](const icm::Color& a, const icm::Color& b) {
        __m128i words = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b)));
        words = _mm_adds_epu16(words, half);
        return _mm_srli_epi16(_mm_sub_epi16(words, _mm_srli_epi16(words, 8)), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i bytes =
            _mm_packus_epi16(decodeTwo(output[i], output[i + 1]), decodeTwo(output[i + 2], output[i + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + std::size_t{i} * 4), _mm_or_si128(bytes, opaque));
    }
#endif
    for (; i < count; ++i) {
        std::uint8_t* pixel = pixels + std::size_t{i} * 4;
        pixel[0] = decodeChannel(output[i].rgb.red);
        pixel[1] = decodeChannel(output[i].rgb.green);
        pixel[2] = decodeChannel(output[i].rgb.blue);
        pixel[3] = 255;
    }
}

void convertWithDocumentProfile(const void* profileData, std::int32_t profileSize, std::uint8_t* sourcePixels,
                                std::uint64_t pixelCount) {
    const UniqueProfile documentProfile = openDocumentProfile(profileData, profileSize);
    const UniqueProfile srgbProfile = openSrgbProfile();
    const UniqueTransform transform =
        createCmykToSrgbTransform(documentProfile, srgbProfile, describesCmykData(profileData, profileSize));
    const auto input = std::make_unique<icm::Color[]>(kProfileChunkColors);
    const auto output = std::make_unique<icm::Color[]>(kProfileChunkColors);

    for (std::uint64_t start = 0; start < pixelCount; start += kProfileChunkColors) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kProfileChunkColors, pixelCount - start));
        std::uint8_t* const chunk = sourcePixels + start * 4;
        encodeInkChunk(chunk, input.get(), count);
        if (!icm::translateColors(transform.get(), input.get(), count, icm::colorCmyk, output.get(), icm::colorRgb)) {
            throw CaptureFailure("CMYK to sRGB conversion failed");
        }
        decodeRgbChunk(output.get(), chunk, count);
    }
}
