// Sole owner of a handle the system or a C library gives out (a descriptor,
// a FILE*, a TIFF*), for the tools, their tests, the benchmarks and the
// fuzzers' helpers: given back with the traits' close when its owner goes,
// on every path, unless it was handed on with release(). The module has its
// own owners (common/).
//
// Traits name the handle's type, the value that holds nothing and the call
// that gives a handle back:
//     struct Traits {
//         using Handle = ...;
//         static constexpr Handle empty = ...;
//         static int close(Handle) noexcept; // 0, or non-zero with errno set
//     };
#pragma once

#include <cerrno>
#include <utility>

namespace toolcommon {

template <typename Traits>
class UniqueResource {
public:
    using Handle = typename Traits::Handle;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    [[nodiscard]] Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::empty; }

    // Hands the handle on: this owner no longer closes it.
    Handle release() noexcept { return std::exchange(handle_, Traits::empty); }
    // Gives the handle back now, close's result unseen.
    void reset() noexcept {
        if (handle_ != Traits::empty) static_cast<void>(Traits::close(std::exchange(handle_, Traits::empty)));
    }
    // Gives the handle back now, for close's own error (closing a file
    // written can be where a write fails): 0, or non-zero with errno set;
    // -1 with EBADF when it holds nothing.
    int close() noexcept {
        if (handle_ == Traits::empty) {
            errno = EBADF;
            return -1;
        }
        return Traits::close(std::exchange(handle_, Traits::empty));
    }

private:
    Handle handle_ = Traits::empty;
};

} // namespace toolcommon
