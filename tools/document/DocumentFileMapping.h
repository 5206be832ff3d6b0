// A document file made at its whole size and mapped for writing, for a
// writer that puts the planes straight into it (this machine's build only):
// the header and the profile are written when it is made, the planes
// through their pointers afterwards. The file's room is taken when it is
// made, so that a file system without it is an error here, never a fault
// while the planes are written. The file itself is the caller's to remove.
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

    // Unmaps the file and closes it. Throws DocumentFileError when the
    // system reports that the file was not written.
    void finish();

private:
    std::filesystem::path path_;
    toolcommon::UniqueDescriptor file_;
    std::uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    std::uint64_t planeBytes_ = 0;
    std::size_t colourPlanes_ = 0;
    bool transparency_ = false;
    bool selection_ = false;
};

} // namespace document
