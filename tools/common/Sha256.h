// SHA-256 (FIPS 180-4), for naming a file by its digest the way sha256sum
// does: 64 lower-case hexadecimal digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace toolcommon {

class Sha256 {
public:
    Sha256() noexcept;
    void update(std::span<const std::uint8_t> bytes) noexcept;
    // The digest of everything given so far; the object is spent after it.
    std::array<std::uint8_t, 32> finish() noexcept;

private:
    void compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0; // bytes given
};

std::string toHex(std::span<const std::uint8_t> bytes);

// The SHA-256 of the whole file at path (read at once: for files the size
// of a module), in hex. Throws FileReadError (WholeFile.h).
std::string fileSha256(const std::filesystem::path& path);

} // namespace toolcommon
