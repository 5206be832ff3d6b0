/*
 * Maps a regular file read-only through the POSIX calls and unmaps it on destruction, turning each
 * failure into a DocumentFileError with the system's reason.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/common/UniqueDescriptor.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedFile.h"

namespace document {
namespace {

// Takes the error code as an argument so that errno is read before the message is built, which
// could change it.
DocumentFileError cannotOpen(const std::filesystem::path& path, int error) {
    return DocumentFileError("cannot open document file " + path.string() + ": " + std::strerror(error));
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const toolcommon::UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        throw cannotOpen(path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw cannotOpen(path, errno);
    }
    // fstat succeeded, so errno holds no reason for refusing a directory or a pipe; EINVAL
    // supplies one.
    if (!S_ISREG(status.st_mode)) {
        throw cannotOpen(path, EINVAL);
    }
    size_ = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file keeps the null view and gives an empty span.
    if (size_ > 0) {
        // Its page tables made at once: every page is read, in order.
        void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
        if (view == MAP_FAILED) {
            throw cannotOpen(path, errno);
        }
        view_ = view;
    }
    // The mapping keeps the file once the descriptor is closed.
}

MappedFile::~MappedFile() {
    if (view_ != nullptr) {
        ::munmap(const_cast<void*>(view_), size_);
    }
}

} // namespace document
