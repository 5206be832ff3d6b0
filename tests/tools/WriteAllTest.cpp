// A write of every byte: what a signal cuts short goes on where it stopped,
// and a write the file system refuses is told by its errno.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tools/common/UniqueDescriptor.h"
#include "tools/common/WriteAll.h"

namespace {

void ignoreSignal(int) {}

// A pipe whose writer is interrupted while the pipe is full: the write in
// progress returns short, the next one blocked at once is cut with EINTR.
TEST(WriteAll, WritesEveryByteThroughShortWritesAndInterruptions) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    toolcommon::UniqueDescriptor readEnd(ends[0]);
    toolcommon::UniqueDescriptor writeEnd(ends[1]);
    const int capacity = ::fcntl(writeEnd.get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    struct sigaction interrupting {};
    interrupting.sa_handler = ignoreSignal; // no SA_RESTART: the write returns
    struct sigaction earlier {};
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &earlier), 0);

    std::string bytes(static_cast<std::size_t>(capacity) * 8, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 4093) & 0xFF);
    int result = 1;
    int error = 0;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        result = toolcommon::writeAll(writeEnd.get(), bytes.data(), bytes.size());
        error = errno;
        writeEnd.reset(); // the reader's end of the bytes, however many came
        done.store(true);
    });
    // Each time the pipe is full the writer is blocked in a write: interrupt it there. After the first,
    // unread, the write in progress is cut short; after the second, the one that follows is cut before a byte.
    for (int signal = 0; signal < 3; ++signal) {
        int queued = 0;
        while (!done.load() && ::ioctl(readEnd.get(), FIONREAD, &queued) == 0 && queued < capacity) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (done.load()) break;
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (signal == 0) {
            std::string first(static_cast<std::size_t>(capacity), '\0');
            ASSERT_EQ(::read(readEnd.get(), first.data(), first.size()), capacity);
            EXPECT_EQ(first, bytes.substr(0, first.size()));
        }
    }
    std::string rest;
    char buffer[4096];
    for (ssize_t got; (got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;) {
        rest.append(buffer, static_cast<std::size_t>(got));
    }
    writer.join();
    ::sigaction(SIGUSR1, &earlier, nullptr);
    EXPECT_EQ(result, 0) << std::strerror(error);
    EXPECT_TRUE(rest == bytes.substr(static_cast<std::size_t>(capacity)))
        << rest.size() << " bytes after the first " << capacity << " of " << bytes.size();
}

TEST(WriteAll, RefusedWriteGivesTheSystemsError) {
    const toolcommon::UniqueDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full) GTEST_SKIP() << "no /dev/full: " << std::strerror(errno);
    const std::string bytes(10'000, 'x');
    errno = 0;
    EXPECT_EQ(toolcommon::writeAll(full.get(), bytes.data(), bytes.size()), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(toolcommon::writeAll(-1, bytes.data(), bytes.size()), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
