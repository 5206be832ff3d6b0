// A whole file read at once, for the tools, their tests, the benchmarks and
// the fuzzers' replay, in both builds. The path is taken as it is given; a
// failure is told as "cannot read P: <the system's reason>". A maximum
// bounds what is read: a file longer than it is not read past it, and its
// error is "cannot read P: longer than N bytes".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolcommon {

// What a read found: the whole file, or why not and what came before.
template <typename Bytes>
struct FileContents {
    Bytes bytes;       // all of the file when `error` is empty
    std::string error; // "cannot read P: reason", or empty

    [[nodiscard]] bool whole() const noexcept { return error.empty(); }
};

FileContents<std::string> tryReadFile(const std::filesystem::path& path,
                                      std::optional<std::uintmax_t> maxBytes = std::nullopt);
FileContents<std::vector<std::uint8_t>> tryReadFileBytes(const std::filesystem::path& path,
                                                         std::optional<std::uintmax_t> maxBytes = std::nullopt);

class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file, or FileReadError with the error above.
std::string readFile(const std::filesystem::path& path, std::optional<std::uintmax_t> maxBytes = std::nullopt);
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path,
                                        std::optional<std::uintmax_t> maxBytes = std::nullopt);

} // namespace toolcommon
