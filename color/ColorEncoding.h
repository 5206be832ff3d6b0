// The value encodings between the host's 8-bit samples and the colour
// engine's 16-bit words.
#pragma once

#include <cstdint>

// The host delivers ink inverted (255 no ink, 0 full ink); the engine counts
// 0 as no ink and 65535 as full ink. The byte is repeated in both halves of
// the word and the word complemented: 0 -> 65535, 255 -> 0.
constexpr std::uint16_t encodeInk(std::uint8_t sample) noexcept {
    return static_cast<std::uint16_t>(65535u - 257u * sample);
}

// The nearest 8-bit value of a 16-bit one; 257 being odd, none lies halfway.
constexpr std::uint8_t decodeChannel(std::uint16_t word) noexcept {
    return static_cast<std::uint8_t>((word + 128u) / 257u);
}

static_assert(encodeInk(0) == 65535 && encodeInk(1) == 65278 && encodeInk(128) == 32639 && encodeInk(254) == 257 &&
              encodeInk(255) == 0);
static_assert(decodeChannel(0) == 0 && decodeChannel(128) == 0 && decodeChannel(129) == 1 && decodeChannel(385) == 1 &&
              decodeChannel(386) == 2 && decodeChannel(65535) == 255);
