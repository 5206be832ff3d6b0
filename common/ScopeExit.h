// Runs a release action when the scope that acquired something ends, on the
// normal path and when a failure passes through. Acquisition and release are
// written side by side at the call site:
//
//     const void* suite = acquire();
//     ScopeExit releaseSuite([&] { release(suite); });
#pragma once

#include <utility>

template <typename Release>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Release release) noexcept : release_(std::move(release)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { release_(); }

private:
    Release release_;
};
