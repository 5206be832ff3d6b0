/*
 * Computes XXH128 checksums as text, for a block of memory, for bytes given in pieces and for a
 * file read to its end. All go through hexOf, so equal bytes give equal text whichever way they
 * came. digestFile feeds each piece it reads to a checksum of its own and to the caller's when
 * there is one, which outlives the call and so can cover several files in call order.
 */
#include "tools/capture-folder/FileChecksum.h"
#include "tools/common/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace capturefolder {
namespace {

std::string hexOf(XXH128_hash_t hash) {
    XXH128_canonical_t canonical;
    // The canonical form is big-endian on every machine, so the text does not depend on the host's
    // byte order.
    XXH128_canonicalFromHash(&canonical, hash);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : canonical.digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The error number comes by value, taken before the message is built, since building it could
// change errno.
[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
    throw std::runtime_error(std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(error));
}

using Descriptor = toolcommon::UniqueDescriptor;

constexpr std::size_t readBytes = std::size_t{1} << 20;

} // namespace

struct Xxh128::State {
    XXH3_state_t* state = XXH3_createState();
    ~State() { XXH3_freeState(state); }
};

Xxh128::Xxh128() : state_(std::make_unique<State>()) {
    if (state_->state == nullptr) {
        throw std::bad_alloc();
    }
    XXH3_128bits_reset(state_->state);
}

Xxh128::~Xxh128() = default;

void Xxh128::update(const void* data, std::size_t size) {
    XXH3_128bits_update(state_->state, data, size);
}

std::string Xxh128::hex() const {
    return hexOf(XXH3_128bits_digest(state_->state));
}

std::string xxh128Hex(const void* bytes, std::size_t size) {
    return hexOf(XXH3_128bits(bytes, size));
}

FileDigest digestFile(const std::filesystem::path& path, Xxh128* joined) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part is a symbolic link. O_NONBLOCK
    // keeps a FIFO without a writer from blocking here, so that the S_ISREG check can refuse it.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0 && errno == ELOOP) {
        throw std::runtime_error(path.string() + " is a symbolic link, not a plain file");
    }
    if (file.get() < 0) {
        fail(path, "open", errno);
    }
    // Asked of the open descriptor, not the path, so the file judged is the one read even if the
    // path is replaced meanwhile.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        fail(path, "read", errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("cannot read " + path.string() + ": it is not a plain file");
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Xxh128 own;
    FileDigest digest;
    std::vector<unsigned char> buffer(readBytes);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(path, "read", errno);
        if (got == 0) break;
        own.update(buffer.data(), static_cast<std::size_t>(got));
        // When a later read fails, joined keeps the pieces it was already given.
        if (joined != nullptr) joined->update(buffer.data(), static_cast<std::size_t>(got));
        digest.bytes += static_cast<std::uint64_t>(got);
    }
    digest.xxh128 = own.hex();
    return digest;
}

} // namespace capturefolder
