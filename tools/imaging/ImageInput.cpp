/*
 * Turns a path, standard input or a block of bytes into one readable object, then hands its bytes
 * out by offset or in sequence. Opening sorts the source by its stat: a regular file keeps its
 * descriptor and is read in place, while anything else is drained into memory through a first-byte
 * check and a size cap. Whether the descriptor is set decides from then on which of the two
 * sources readAt uses. The cursor sits on top of readAt with a buffer of its own, so it works the
 * same over both and must not outlive its input.
 */
#include "tools/imaging/ImageInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/common/UniqueDescriptor.h"
#include "tools/imaging/ImageError.h"

namespace imaging {
namespace {

// fstatfs's type of the file system of anonymous pipes: a pipe always has a
// writer when it is handed over, a FIFO may never get one.
constexpr long pipeFileSystem = 0x50495045;

std::string systemText(int error) {
    return std::strerror(error);
}

using Descriptor = toolcommon::UniqueDescriptor;

// Waits until a FIFO has something to read or its writer has come and gone.
void awaitWriter(int fd, const std::string& name, std::chrono::milliseconds wait) {
    // The descriptor was opened without blocking, so a read before any writer came would return 0
    // and pass for an empty file. poll also reports a hang-up, though only POLLIN is asked for,
    // which ends the wait when a writer came and left without writing. A signal starts the full
    // wait again.
    pollfd ready{fd, POLLIN, 0};
    int got = 0;
    do {
        got = ::poll(&ready, 1, static_cast<int>(wait.count()));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        throw ImageError("cannot read " + name + ": " + systemText(errno));
    }
    if (got == 0) {
        throw ImageError("cannot read " + name + ": it is a FIFO and nothing was written to it in " +
                         std::to_string(wait.count() / 1000) + " seconds");
    }
}

// The first bytes of a stream must be those of one of the formats before
// the rest is read: /dev/zero is refused at once, not after gigabytes.
bool mayBeAnImage(const std::vector<std::uint8_t>& head) {
    if (head.empty()) return true; // judged as an empty file afterwards
    return head[0] == 0x89 || head[0] == 0xFF || head[0] == 'I' || head[0] == 'M';
}

std::vector<std::uint8_t> readStream(int fd, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        const std::size_t used = bytes.size();
        // The room is added before the read and cut back to what arrived, so after each pass bytes
        // holds exactly the data delivered. A pipe often gives far less than the chunk of 1 MiB;
        // the loop goes on until a read returns 0.
        bytes.resize(used + chunk);
        const ssize_t got = ::read(fd, bytes.data() + used, chunk);
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (got < 0) {
            throw ImageError("cannot read " + name + ": " + systemText(errno));
        }
        bytes.resize(used + static_cast<std::size_t>(got));
        if (got == 0) break;
        // Judged on the first delivery alone, while used is still 0. The bytes already read are
        // kept, so size() is then the length of that piece and not of the stream.
        if (used == 0 && !mayBeAnImage(bytes)) break; // the format check says what it is
        // A stream of exactly the limit passes. The limit is 2560 MiB + 64 MiB, so the message
        // says 2624, and at most one chunk beyond it is ever held.
        if (bytes.size() > maxStreamedImageBytes) {
            throw ImageError("cannot read " + name + ": it delivers more than " +
                             std::to_string(maxStreamedImageBytes >> 20) +
                             " MiB, more than the file of any image the tool can capture");
        }
    }
    bytes.shrink_to_fit();
    return bytes;
}

} // namespace

ImageInput ImageInput::open(const std::filesystem::path& path, std::chrono::milliseconds fifoWait) {
    ImageInput input;
    const bool standardInput = path == "-";
    input.name_ = standardInput ? std::string("standard input") : path.string();
    const std::string& name = input.name_;
    struct stat status {};
    if (standardInput) {
        if (::isatty(STDIN_FILENO) == 1) {
            throw ImageError("cannot read standard input: it is a terminal; redirect or pipe an image into it");
        }
        if (::fstat(STDIN_FILENO, &status) != 0) {
            throw ImageError("cannot read standard input: " + systemText(errno));
        }
    } else if (::stat(path.c_str(), &status) != 0) {
        throw ImageError("cannot read " + name + ": " + systemText(errno));
    }
    // Opening a directory for reading succeeds and only the read fails, so it is named here with a
    // clearer cause.
    if (S_ISDIR(status.st_mode)) {
        throw ImageError("cannot read " + name + ": it is a directory");
    }
    const bool regular = S_ISREG(status.st_mode);
    const bool fifo = S_ISFIFO(status.st_mode);
    int flags = O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0); // opening a FIFO waits for a writer otherwise
    // Standard input is duplicated, so that this object owns a descriptor apart from descriptor 0.
    // The duplicate shares its file offset, which the lseek below relies on.
    Descriptor fd(standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), flags));
    if (fd.get() < 0) {
        throw ImageError("cannot read " + name + ": " + systemText(errno));
    }
    if (!regular && ::isatty(fd.get()) == 1) { // /dev/stdin or /dev/tty on a terminal
        throw ImageError("cannot read " + name + ": it is a terminal; redirect or pipe an image into it");
    }
    if (regular) {
        // The size is taken again from the open descriptor, since the path was examined before it
        // was opened.
        if (::fstat(fd.get(), &status) != 0) {
            throw ImageError("cannot read " + name + ": " + systemText(errno));
        }
        // Standard input is read from where it stands, as any program reading it would.
        const off_t at = standardInput ? ::lseek(fd.get(), 0, SEEK_CUR) : 0;
        // With 100 bytes of a 1000-byte file already consumed, start_ is 100 and size_ 900. An
        // offset beyond the end, or a failed lseek (-1), falls back to the whole file.
        input.start_ = at > 0 && at <= status.st_size ? static_cast<std::uint64_t>(at) : 0;
        input.size_ = static_cast<std::uint64_t>(status.st_size) - input.start_;
        input.fd_ = std::move(fd);
        return input;
    }
    if (fifo && !standardInput) {
        struct statfs system {};
        // A failed fstatfs counts as a named FIFO, which costs a wait at worst.
        const bool pipe = ::fstatfs(fd.get(), &system) == 0 && system.f_type == pipeFileSystem;
        if (!pipe) {
            awaitWriter(fd.get(), name, fifoWait);
        }
        // Blocking is restored before readStream: without it, a writer that pauses would make read
        // fail with EAGAIN instead of waiting for more.
        flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            throw ImageError("cannot read " + name + ": " + systemText(errno));
        }
    }
    // fd_ stays unset here, which is how readAt knows to serve from bytes_.
    input.bytes_ = readStream(fd.get(), name);
    input.size_ = input.bytes_.size();
    return input;
}

ImageInput ImageInput::fromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    ImageInput input;
    input.name_ = std::move(name);
    input.bytes_ = std::move(bytes);
    input.size_ = input.bytes_.size();
    return input;
}

// The size is taken out of the source, so a moved-from input reports 0 bytes and its readAt
// returns nothing.
ImageInput::ImageInput(ImageInput&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::move(other.fd_)), start_(other.start_), bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)) {}

ImageInput& ImageInput::operator=(ImageInput&& other) noexcept {
    if (this != &other) {
        name_ = std::move(other.name_);
        fd_ = std::move(other.fd_);
        start_ = other.start_;
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// Offsets count from start_, not from the start of the file. With start_ 100 and size_ 900, a
// request for 200 bytes at 850 is cut to 50 and read at 950. Both branches test the offset first,
// so the subtraction after it cannot wrap.
std::size_t ImageInput::readAt(std::uint64_t offset, void* to, std::size_t count) const {
    if (!fd_) {
        if (offset >= bytes_.size()) return 0;
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
        std::memcpy(to, bytes_.data() + offset, got);
        return got;
    }
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the file offset alone, so cursors over one input do not disturb each other.
        // It may return less than asked, hence the loop.
        const ssize_t got = ::pread(fd_.get(), static_cast<std::uint8_t*>(to) + done, count - done,
                                    static_cast<off_t>(start_ + offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            throw ImageError("cannot read " + name_ + ": " + systemText(errno));
        }
        // The file has become shorter since it was opened; the caller gets the bytes there are.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Replaces the buffer, so a pointer handed out by next is void after it. offset_ ends up past the
// buffered bytes: after a first full refill it is 262144, and with 100 bytes consumed position()
// gives 262144 - 262044 = 100.
void InputCursor::refill() {
    constexpr std::size_t chunk = std::size_t{256} << 10;
    buffer_.resize(chunk);
    begin_ = 0;
    const std::size_t got = input_.readAt(offset_, buffer_.data(), chunk);
    buffer_.resize(got);
    offset_ += got;
}

// May give fewer than count before the end of the input: with 10 bytes left in the buffer a
// request for 100 returns those 10. For a nonzero count, 0 means the end.
std::size_t InputCursor::next(const std::uint8_t*& bytes, std::size_t count) {
    if (begin_ >= buffer_.size()) refill();
    const std::size_t got = std::min(count, buffer_.size() - begin_);
    bytes = buffer_.data() + begin_;
    begin_ += got;
    return got;
}

// Joins the pieces next returns across refills, so 100 bytes with 10 left in the buffer come as 10
// and then 90.
std::size_t InputCursor::read(void* to, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::uint8_t* bytes = nullptr;
        const std::size_t got = next(bytes, count - done);
        if (got == 0) break;
        std::memcpy(static_cast<std::uint8_t*>(to) + done, bytes, got);
        done += got;
    }
    return done;
}

} // namespace imaging
