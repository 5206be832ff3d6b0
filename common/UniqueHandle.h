// Sole owner of an opaque handle (a colour profile, a transform): gives it
// back with `Release` when the owner goes, unless the handle is null.
#pragma once

#include <utility>

template <typename Handle, void (*Release)(Handle)>
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Handle{});
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    [[nodiscard]] Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Handle{}; }

    void reset() noexcept {
        if (handle_ != Handle{}) {
            Release(std::exchange(handle_, Handle{}));
        }
    }

private:
    Handle handle_{};
};
