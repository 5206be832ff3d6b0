/*
 * Maps a regular file read-only through the POSIX calls. The descriptor is needed only while the
 * constructor runs, and each failure after the open closes it by hand, because the destructor does
 * not run for an object whose constructor throws.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/document/DocumentFile.h"
#include "tools/document/MappedFile.h"

namespace document {
namespace {

DocumentFileError cannotOpen(const std::filesystem::path& path, int error) {
    return DocumentFileError("cannot open document file " + path.string() + ": " + std::strerror(error));
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw cannotOpen(path, errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Saved first, as close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw cannotOpen(path, error);
    }
    // A directory can be opened read-only too, and only a regular file's st_size is sure to be its
    // byte count.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw cannotOpen(path, EINVAL);
    }
    size_ = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file leaves view_ null and bytes() an empty span.
    if (size_ > 0) {
        // Its page tables made at once: every page is read, in order.
        void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (view == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw cannotOpen(path, error);
        }
        view_ = view;
    }
    ::close(fd); // the mapping keeps the file
}

MappedFile::~MappedFile() {
    if (view_ != nullptr) {
        ::munmap(const_cast<void*>(view_), size_);
    }
}

} // namespace document
