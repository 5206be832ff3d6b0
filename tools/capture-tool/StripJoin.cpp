/*
 * Copies strip files one after another into a newly made file, hashing the bytes for each strip
 * and for the whole, and writes the small record of the whole. A JoinedFile is made, given its
 * parts in order by append, then closed by finish, which compares the size on disk with the bytes
 * appended. An append that throws std::runtime_error has already emptied and closed the output, so
 * a later finish throws instead of giving a digest.
 */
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

using Descriptor = toolcommon::UniqueDescriptor;

constexpr std::size_t copyBufferBytes = std::size_t{256} << 10;

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// A file made new for writing: nothing by its name is written to, a link least of all.
Descriptor createNew(const std::filesystem::path& path) {
    // O_EXCL makes the open fail when the name exists, even as a dangling link. O_CLOEXEC keeps
    // the descriptor out of a program that another thread starts meanwhile.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
        throw failure("cannot open", path, errno);
    }
    return file;
}

void writeAll(int to, const std::filesystem::path& path, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t wrote = ::write(to, bytes, count);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes sets no errno and would loop for ever if retried, so it is
        // reported as ENOSPC.
        if (wrote <= 0) {
            throw failure("cannot write", path, wrote < 0 ? errno : ENOSPC);
        }
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
}

// Up to `count` bytes of `from` into `buffer`, at least one. Throws at an error or an early end.
std::size_t readSome(int from, const std::filesystem::path& path, char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(from, buffer, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw failure("cannot read", path, errno);
        }
        // The caller asks only for bytes that fstat counted, so an end here means the file shrank
        // during the copy.
        if (got == 0) {
            throw std::runtime_error(path.string() + " ended early");
        }
        return static_cast<std::size_t>(got);
    }
}

} // namespace

// path_ is declared before out_ and so is set first; createNew must read path_, as `whole` has
// been moved from by then.
JoinedFile::JoinedFile(std::filesystem::path whole) : path_(std::move(whole)), out_(createNew(path_)) {}

capturefolder::FileDigest JoinedFile::append(const StripPart& part) {
    try {
        // No link followed, and a FIFO planted by the name does not hold the read up.
        const Descriptor in(::open(part.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in) {
            throw failure("cannot open", part.file, errno);
        }
        struct stat status {};
        if (::fstat(in.get(), &status) != 0) {
            throw failure("cannot read the size of", part.file, errno);
        }
        // Opening a FIFO or a directory for reading can succeed, so the kind is checked on the
        // open descriptor before any read.
        if (!S_ISREG(status.st_mode)) {
            throw std::runtime_error(part.file.string() + " is not a plain file");
        }
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size != part.bytes) {
            throw std::runtime_error(part.file.string() + " holds " + std::to_string(size) + " bytes, not " +
                                     std::to_string(part.bytes));
        }
        if (buffer_.empty()) {
            buffer_.resize(copyBufferBytes);
        }
        capturefolder::Xxh128 digest;
        // Reads may come short, so `left` falls by what was really read. With full reads, a part
        // of 600 KiB passes as 256, 256 and 88 KiB; an empty part skips the loop and gets the
        // digest of no bytes.
        for (std::uint64_t left = size; left > 0;) {
            const std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
            const std::size_t got = readSome(in.get(), part.file, buffer_.data(), want);
            digest.update(buffer_.data(), got);
            digest_.update(buffer_.data(), got);
            writeAll(out_.get(), path_, buffer_.data(), got);
            left -= got;
        }
        written_ += size;
        return {size, digest.hex()};
    } catch (const std::runtime_error&) {
        abandon();
        throw;
    }
}

capturefolder::FileDigest JoinedFile::finish() {
    if (!out_) {
        throw std::runtime_error("cannot finish " + path_.string() + ": its join was given up");
    }
    struct stat status {};
    const bool sized = ::fstat(out_.get(), &status) == 0;
    if (!sized || static_cast<std::uint64_t>(status.st_size) != written_) {
        // errno is turned into text before abandon(), whose own system calls could overwrite it.
        const std::string holds = sized ? std::to_string(status.st_size) : std::string(std::strerror(errno));
        abandon();
        throw std::runtime_error(path_.string() + " holds " + holds + " bytes after the join, not " +
                                 std::to_string(written_));
    }
    // A delayed write error may show up only at close, so the digest is given only after close
    // succeeds.
    if (out_.close() != 0) {
        throw failure("cannot finish writing", path_, errno);
    }
    return {written_, digest_.hex()};
}

void JoinedFile::abandon() noexcept {
    // The truncation needs the open descriptor, so it comes before the reset. On a file already
    // closed, only the reset runs.
    if (out_ && ::ftruncate(out_.get(), 0) != 0) {
        // the failure that led here is the one to report
    }
    out_.reset();
}

capturefolder::FileDigest joinStripFiles(const std::filesystem::path& whole, const std::vector<StripPart>& parts) {
    JoinedFile joined(whole);
    for (const StripPart& part : parts) {
        joined.append(part);
    }
    return joined.finish();
}

capturefolder::FileDigest writeRecordOfWhole(const std::filesystem::path& folder, std::int32_t width,
                                             std::int32_t height) {
    const std::filesystem::path path = folder / capturefolder::recordFileName;
    const std::string record = formatResultRecord(width, height);
    Descriptor out = createNew(path);
    writeAll(out.get(), path, record.data(), record.size());
    if (out.close() != 0) {
        throw failure("cannot finish writing", path, errno);
    }
    // The digest is taken from the text in memory; the file is not read back.
    return {record.size(), capturefolder::xxh128Hex(record.data(), record.size())};
}

} // namespace capturetool
