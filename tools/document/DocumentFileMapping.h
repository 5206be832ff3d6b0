// A document file made at its whole size and mapped for writing, for a
// writer that puts the planes straight into it (this machine's build only):
// the header and the profile are written when it is made, the planes
// through their pointers afterwards, rows [first, end) of every plane only
// once reserveRows(first, end) has taken their room in the file system, so
// that a file system that fills is an error there, never a fault while the
// planes are written; room is taken as the rows come, not all at once, so
// that a writer can let go of what it copies from as the file grows. The
// file itself is the caller's to remove.
#pragma once

#include <cstdint>
#include <filesystem>

#include "tools/common/UniqueDescriptor.h"
#include "tools/document/DocumentFile.h"

namespace document {

class DocumentFileMapping {
public:
    // The file of `shape` (its planes empty or not: they are not written).
    // Throws DocumentFileError: "cannot create document file PATH: reason",
    // or "cannot write document file PATH: reason" (a full file system).
    DocumentFileMapping(const std::filesystem::path& path, const ImageDocument& shape);
    ~DocumentFileMapping();
    DocumentFileMapping(const DocumentFileMapping&) = delete;
    DocumentFileMapping& operator=(const DocumentFileMapping&) = delete;

    // Where colour plane `index`, the transparency and the selection go (null for one the file has not).
    [[nodiscard]] std::uint8_t* colourPlane(std::size_t index) const;
    [[nodiscard]] std::uint8_t* transparency() const;
    [[nodiscard]] std::uint8_t* selection() const;

    // Takes the room of rows [first, end) of every plane, the selection's
    // too. Throws DocumentFileError "cannot write document file PATH: reason".
    void reserveRows(std::uint32_t first, std::uint32_t end) const;

    // Unmaps the file and closes it. Throws DocumentFileError when the
    // system reports that the file was not written.
    void finish();

private:
    void reserve(std::uint64_t offset, std::uint64_t bytes) const;

    std::filesystem::path path_;
    toolcommon::UniqueDescriptor file_;
    std::uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    std::uint64_t planeBytes_ = 0;
    std::uint64_t height_ = 1;
    std::size_t bytesPerSample_ = 1;
    std::size_t colourPlanes_ = 0;
    bool transparency_ = false;
    bool selection_ = false;
};

} // namespace document
