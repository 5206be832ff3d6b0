// The primitive byte format of a start-call input: little-endian integers
// and counted byte strings. Reading past the end gives zeros, so that every
// input, however short, means something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzcheck {

class FuzzBytesReader {
public:
    explicit FuzzBytesReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // Up to `count` bytes, fewer when the input ends first.
    std::string bytes(std::size_t count);

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

class FuzzBytesWriter {
public:
    void u8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void bytes(std::string_view value) { out_.append(value); }

    [[nodiscard]] const std::string& result() const { return out_; }

private:
    std::string out_;
};

} // namespace fuzzcheck
