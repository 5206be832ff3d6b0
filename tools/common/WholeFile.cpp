#include "tools/common/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <system_error>

namespace toolcommon {
namespace {

namespace fs = std::filesystem;

// The path as it was given, as UTF-8 (a Windows path's own separators kept).
std::string pathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string failure(const fs::path& path, int error, const char* otherwise) {
    return "cannot read " + pathText(path) + ": " + (error != 0 ? std::generic_category().message(error) : otherwise);
}

constexpr std::size_t firstChunk = std::size_t{4} << 10; // a file whose size is not known, read by doubling

template <typename Bytes>
FileContents<Bytes> readWhole(const fs::path& path, std::optional<std::uintmax_t> maxBytes) {
    FileContents<Bytes> contents;
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        contents.error = failure(path, errno, "it cannot be opened");
        return contents;
    }
    // One byte past the maximum shows a file longer than it, however the
    // file changes while it is read.
    constexpr std::uintmax_t unbounded = std::numeric_limits<std::size_t>::max() / 2;
    const std::uintmax_t room = std::min(maxBytes.value_or(unbounded), unbounded) + 1;
    // A plain file's size makes one read of all of it (and one more that
    // finds its end); a pipe or a file of /proc grows the buffer as it goes.
    std::error_code sizeUnknown;
    const std::uintmax_t size = fs::file_size(path, sizeUnknown);
    std::size_t capacity = static_cast<std::size_t>(std::min(room, sizeUnknown || size == 0 ? firstChunk : size + 1));
    std::size_t used = 0;
    Bytes& bytes = contents.bytes;
    bytes.resize(capacity);
    for (;;) {
        errno = 0;
        file.read(reinterpret_cast<char*>(bytes.data()) + used, static_cast<std::streamsize>(capacity - used));
        used += static_cast<std::size_t>(file.gcount());
        if (file.bad()) {
            bytes.resize(used);
            contents.error = failure(path, errno, "an input error");
            return contents;
        }
        if (used >= room) {
            bytes.resize(used - 1);
            contents.error = "cannot read " + pathText(path) + ": longer than " + std::to_string(room - 1) + " bytes";
            return contents;
        }
        if (file.eof()) break;
        capacity = static_cast<std::size_t>(std::min<std::uintmax_t>(room, std::uintmax_t{capacity} * 2));
        bytes.resize(capacity);
    }
    bytes.resize(used);
    return contents;
}

template <typename Bytes>
Bytes wholeOrThrow(FileContents<Bytes> contents) {
    if (!contents.whole()) throw FileReadError(contents.error);
    return std::move(contents.bytes);
}

} // namespace

FileContents<std::string> tryReadFile(const fs::path& path, std::optional<std::uintmax_t> maxBytes) {
    return readWhole<std::string>(path, maxBytes);
}

FileContents<std::vector<std::uint8_t>> tryReadFileBytes(const fs::path& path, std::optional<std::uintmax_t> maxBytes) {
    return readWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

std::string readFile(const fs::path& path, std::optional<std::uintmax_t> maxBytes) {
    return wholeOrThrow(tryReadFile(path, maxBytes));
}

std::vector<std::uint8_t> readFileBytes(const fs::path& path, std::optional<std::uintmax_t> maxBytes) {
    return wholeOrThrow(tryReadFileBytes(path, maxBytes));
}

} // namespace toolcommon
