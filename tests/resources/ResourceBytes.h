// Small helpers for the tests of the registration resources: the encodings
// the resources use, written out the plain way, and bytes shown as hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes le16(std::uint16_t value);
Bytes le32(std::uint32_t value);
// A four-character code as stored: the 32-bit value, little-endian, so the
// characters reversed ('8BIM' is 4D 49 42 38).
Bytes storedCode(std::string_view code);
Bytes pascalString(std::string_view text);
Bytes cString(std::string_view text);
Bytes operator+(Bytes left, const Bytes& right);

// "4d 49 42 38"
std::string hexBytes(std::span<const std::uint8_t> bytes);
// "0x0a"
std::string hexOffset(std::size_t offset);
// 'kind' for a four-character code read as a little-endian 32-bit value.
std::string codeText(std::uint32_t code);

// The messages one per line, for a failing expectation.
std::string joinLines(const std::vector<std::string>& lines);

// Whether one of the messages contains the text.
bool anyContains(const std::vector<std::string>& lines, std::string_view text);
