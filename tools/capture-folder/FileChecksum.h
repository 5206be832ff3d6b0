// The checksum of a capture's files: XXH128, xxHash's 128-bit XXH3 (seed 0),
// written as `xxhsum -H2 FILE` prints it, 32 lowercase hexadecimal digits
// (the high 64 bits first). It finds damage, not tampering: whoever can
// change a file can change the manifest beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace capturefolder {

// A running XXH128 over bytes given in pieces.
class Xxh128 {
public:
    Xxh128();
    ~Xxh128();
    Xxh128(const Xxh128&) = delete;
    Xxh128& operator=(const Xxh128&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of everything given so far, in hexadecimal.
    [[nodiscard]] std::string hex() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The XXH128 of `bytes`, in hexadecimal.
std::string xxh128Hex(const void* bytes, std::size_t size);

struct FileDigest {
    std::uint64_t bytes = 0;
    std::string xxh128;
};

// Reads the plain file at `path` to its end, refusing a symbolic link there,
// and gives its size and checksum; every byte also goes to `joined` when it
// is given (the checksum of several files one after the other). Throws
// std::runtime_error with the path and the system's reason.
FileDigest digestFile(const std::filesystem::path& path, Xxh128* joined = nullptr);

} // namespace capturefolder
