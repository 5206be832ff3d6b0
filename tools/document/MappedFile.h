// A file's bytes mapped read-only into memory, for reading a large document
// file without a copy of its own: the planes are read where the mapping
// holds them (MappedDocument.h), or copied out of it once, straight into
// their buffers (readDocumentFile). Unmapped when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace document {

class MappedFile {
public:
    // Throws DocumentFileError: "cannot open document file PATH: the
    // system's reason".
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(view_), size_};
    }

private:
    const void* view_ = nullptr; // null for an empty file
    std::size_t size_ = 0;
};

} // namespace document
