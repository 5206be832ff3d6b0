// GoogleTest customisation for the MinGW win32 thread model, whose C++
// library has no std::mutex or std::condition_variable. GoogleTest uses them
// only for Notification, which starts the threads of its own thread tests;
// everything else it does on Windows uses its own Windows primitives.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

} // namespace testing::internal
