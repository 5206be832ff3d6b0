#include "tools/capture-tool/StripJoin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/ResultRecord.h"
#include "tools/capture-folder/CaptureFiles.h"

namespace capturetool {
namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// A file descriptor, closed when it goes; `close` reports the close's failure.
class FileDescriptor {
public:
    FileDescriptor(const std::filesystem::path& path, int flags) : path_(path), fd_(::open(path.c_str(), flags, 0644)) {
        if (fd_ < 0) {
            throw failure("cannot open", path_, errno);
        }
    }
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] std::uint64_t size() const {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            throw failure("cannot read the size of", path_, errno);
        }
        return static_cast<std::uint64_t>(status.st_size);
    }
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw failure("cannot finish writing", path_, errno);
        }
    }

private:
    std::filesystem::path path_;
    int fd_;
};

void writeAll(const FileDescriptor& to, const std::filesystem::path& path, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t wrote = ::write(to.get(), bytes, count);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            throw failure("cannot write", path, wrote < 0 ? errno : ENOSPC);
        }
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
}

// Copies `count` bytes of `from` to the end of `to`: in the kernel where the
// file systems allow it, else through a buffer.
void copyBytes(const FileDescriptor& from, const std::filesystem::path& fromPath, const FileDescriptor& to,
               const std::filesystem::path& toPath, std::uint64_t count, JoinCopy copy, std::vector<char>& buffer) {
    bool inKernel = copy == JoinCopy::kernelFirst;
    if (!inKernel && buffer.empty()) {
        buffer.resize(std::size_t{8} << 20);
    }
    while (count > 0) {
        const std::size_t chunk = count < (std::uint64_t{1} << 30) ? static_cast<std::size_t>(count) : 1u << 30;
        if (inKernel) {
            const ssize_t copied = ::copy_file_range(from.get(), nullptr, to.get(), nullptr, chunk, 0);
            if (copied > 0) {
                count -= static_cast<std::uint64_t>(copied);
                continue;
            }
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                throw failure("cannot copy into", toPath, errno);
            }
            if (copied == 0) {
                throw std::runtime_error(fromPath.string() + " ended early");
            }
            inKernel = false; // nothing was copied by the failed call
            if (buffer.empty()) {
                buffer.resize(std::size_t{8} << 20);
            }
        }
        const std::size_t want = chunk < buffer.size() ? chunk : buffer.size();
        const ssize_t got = ::read(from.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw failure("cannot read", fromPath, errno);
        }
        if (got == 0) {
            throw std::runtime_error(fromPath.string() + " ended early");
        }
        writeAll(to, toPath, buffer.data(), static_cast<std::size_t>(got));
        count -= static_cast<std::uint64_t>(got);
    }
}

} // namespace

void joinStripFiles(const std::filesystem::path& whole, const std::vector<StripPart>& parts, JoinCopy copy) {
    FileDescriptor out(whole, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    std::uint64_t expected = 0;
    std::vector<char> buffer; // made when the kernel cannot copy
    try {
        for (const StripPart& part : parts) {
            const FileDescriptor in(part.file, O_RDONLY | O_CLOEXEC);
            const std::uint64_t size = in.size();
            if (size != part.bytes) {
                throw std::runtime_error(part.file.string() + " holds " + std::to_string(size) + " bytes, not " +
                                         std::to_string(part.bytes));
            }
            copyBytes(in, part.file, out, whole, size, copy, buffer);
            expected += size;
        }
    } catch (const std::runtime_error&) {
        if (::ftruncate(out.get(), 0) != 0) {
            // the failure being thrown is the one to report
        }
        throw;
    }
    out.close();
    std::error_code error;
    const std::uintmax_t written = std::filesystem::file_size(whole, error);
    if (error || written != expected) {
        throw std::runtime_error(whole.string() + " holds " + (error ? error.message() : std::to_string(written)) +
                                 " bytes after the join, not " + std::to_string(expected));
    }
}

void writeRecordOfWhole(const std::filesystem::path& folder, std::int32_t width, std::int32_t height) {
    const std::filesystem::path path = folder / capturefolder::recordFileName;
    const std::string record = formatResultRecord(width, height);
    FileDescriptor out(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    writeAll(out, path, record.data(), record.size());
    out.close();
}

} // namespace capturetool
