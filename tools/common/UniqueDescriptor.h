// The owner of an open file descriptor of this machine, for the tools and
// their tests: closed when its owner goes, on every path, unless it was
// handed on with release(). The module has its own owners (common/).
#pragma once

#include <unistd.h>

#include <utility>

namespace toolcommon {

class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

    [[nodiscard]] int get() const noexcept { return fd_; }
    // Hands the descriptor on: this owner no longer closes it.
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset() noexcept {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }
    // Closes now, for close's own error: -1 with errno set when it fails.
    int close() noexcept { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

} // namespace toolcommon
