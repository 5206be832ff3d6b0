// The one-line record that announces a finished capture, written last:
//
//     {"ok":true,"width":1920,"height":1080,"protocol":1}
//
// ASCII, no spaces, no line end, keys in this order; 43 bytes plus the digits.
#pragma once

#include <cstdint>
#include <string>

// The protocol number the record announces; scripts check it.
inline constexpr std::int32_t kResultProtocol = 1;

std::string formatResultRecord(std::int32_t width, std::int32_t height);
