/*
 * Decodes and encodes the little-endian numbers of an input, building each wider integer from two
 * of the next narrower width, so that byte order and the end-of-input rule are settled in very few
 * places.
 */
#include "fuzz/start_call/FuzzBytes.h"

#include <algorithm>

namespace fuzzcheck {

std::uint8_t FuzzBytesReader::u8() {
    return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : std::uint8_t{0};
}

std::uint16_t FuzzBytesReader::u16() {
    // The low byte is read in its own statement because the operands of | have no fixed order of
    // evaluation; bytes 34 12 (hex) give 0x1234.
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | (std::uint16_t{u8()} << 8));
}

std::uint32_t FuzzBytesReader::u32() {
    const std::uint32_t low = u16();
    return low | (std::uint32_t{u16()} << 16);
}

std::string FuzzBytesReader::bytes(std::size_t count) {
    const std::size_t available = std::min(count, bytes_.size() - at_);
    std::string out(bytes_.substr(at_, available));
    at_ += available;
    return out;
}

void FuzzBytesWriter::u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value & 0xFF));
    u8(static_cast<std::uint8_t>(value >> 8));
}

void FuzzBytesWriter::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value & 0xFFFF));
    u16(static_cast<std::uint16_t>(value >> 16));
}

} // namespace fuzzcheck
