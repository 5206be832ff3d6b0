/*
 * Creates a document file at its final size, maps it shared and hands out pointers to where its
 * planes go. The constructor stores the header and the profile; a writer then calls reserveRows
 * for a band of rows, fills those rows through the plane pointers, and ends with finish, which
 * reports errors the destructor would drop. Plane offsets follow from the plane size noted at
 * construction, in the order colour, transparency, selection.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/document/DocumentFileMapping.h"

namespace document {
namespace {

DocumentFileError failure(const char* what, const std::filesystem::path& path, int error) {
    return DocumentFileError(std::string("cannot ") + what + " document file " + path.string() + ": " +
                             std::strerror(error));
}

} // namespace

DocumentFileMapping::DocumentFileMapping(const std::filesystem::path& path, const ImageDocument& shape) : path_(path) {
    // Encoded before the open, so a shape it refuses throws while a file already at the path is
    // still untouched.
    const std::vector<std::uint8_t> header = encodeDocumentHeader(shape);
    size_ = static_cast<std::size_t>(documentFileSize(shape));
    planeBytes_ = shape.pixelCount() * shape.bytesPerSample();
    height_ = static_cast<std::uint64_t>(shape.height());
    bytesPerSample_ = shape.bytesPerSample();
    colourPlanes_ = shape.channelTypes.size();
    transparency_ = shape.transparency.has_value();
    selection_ = shape.selection.has_value();
    file_ = toolcommon::UniqueDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file_) {
        throw failure("create", path, errno);
    }
    // At its size, the room of the header and the profile taken now, the planes' as their rows come
    // (reserveRows): a page written through the mapping always has its place in the file system.
    if (::ftruncate(file_.get(), static_cast<off_t>(size_)) != 0) {
        throw failure("write", path, errno);
    }
    reserve(0, headerSize);
    reserve(size_ - shape.icc.size(), shape.icc.size());
    void* view = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, file_.get(), 0);
    if (view == MAP_FAILED) {
        throw failure("write", path, errno);
    }
    view_ = static_cast<std::uint8_t*>(view);
    std::memcpy(view_, header.data(), header.size());
    if (!shape.icc.empty()) {
        std::memcpy(view_ + size_ - shape.icc.size(), shape.icc.data(), shape.icc.size());
    }
}

DocumentFileMapping::~DocumentFileMapping() {
    if (view_ != nullptr) {
        ::munmap(view_, size_);
    }
}

void DocumentFileMapping::reserve(std::uint64_t offset, std::uint64_t bytes) const {
    // posix_fallocate refuses a length of zero with EINVAL, so an absent profile or an empty range
    // of rows stops here.
    if (bytes == 0) {
        return;
    }
    // posix_fallocate returns its error number and does not set errno, so the returned value goes
    // into the message.
    if (const int error = ::posix_fallocate(file_.get(), static_cast<off_t>(offset), static_cast<off_t>(bytes));
        error != 0) {
        throw failure("write", path_, error);
    }
}

void DocumentFileMapping::reserveRows(std::uint32_t first, std::uint32_t end) const {
    const std::uint64_t rows = std::uint64_t{end} - first;
    const std::uint64_t rowBytes = planeBytes_ / height_;
    const std::size_t planes = colourPlanes_ + (transparency_ ? 1 : 0);
    // For 100 x 50 pixels, 16 bits and three colours, a plane is 10,000 bytes and a row 200: rows
    // [10, 20) of plane 1 are 2,000 bytes from 64 + 10,000 + 2,000 = 12,064.
    for (std::size_t plane = 0; plane < planes; ++plane) {
        reserve(headerSize + planeBytes_ * plane + rowBytes * first, rowBytes * rows);
    }
    // The selection has one byte a pixel at either depth, so the row length is divided by the
    // sample size.
    if (selection_) {
        const std::uint64_t width = planeBytes_ / height_ / bytesPerSample_;
        reserve(headerSize + planeBytes_ * planes + width * first, width * rows);
    }
}

std::uint8_t* DocumentFileMapping::colourPlane(std::size_t index) const {
    return index < colourPlanes_ ? view_ + headerSize + planeBytes_ * index : nullptr;
}

std::uint8_t* DocumentFileMapping::transparency() const {
    return transparency_ ? view_ + headerSize + planeBytes_ * colourPlanes_ : nullptr;
}

std::uint8_t* DocumentFileMapping::selection() const {
    return selection_ ? view_ + headerSize + planeBytes_ * (colourPlanes_ + (transparency_ ? 1 : 0)) : nullptr;
}

void DocumentFileMapping::finish() {
    if (view_ != nullptr && ::munmap(view_, size_) != 0) {
        // Cleared before the throw so that the destructor does not unmap again; file_ still closes
        // the descriptor when it goes.
        view_ = nullptr;
        throw failure("write", path_, errno);
    }
    view_ = nullptr;
    if (file_.close() != 0) {
        throw failure("write", path_, errno);
    }
}

} // namespace document
