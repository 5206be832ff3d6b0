// The tools' owners, of a descriptor and of a C stream: each closes what it
// holds exactly once, on every path, a moved-from or released owner closes
// nothing, and close() gives close's own error.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "tools/common/UniqueDescriptor.h"
#include "tools/common/UniqueFile.h"

namespace {

using toolcommon::UniqueDescriptor;
using toolcommon::UniqueFile;

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Each owner over one end of a pipe, so that the descriptor below it shows
// whether it was closed.
struct OwnsDescriptor {
    using Owner = UniqueDescriptor;
    static Owner own(int fd) { return Owner(fd); }
    static int descriptorOf(const Owner& owner) { return owner.get(); }
    static void closeReleased(int fd) { ::close(fd); }
};

struct OwnsFile {
    using Owner = UniqueFile;
    static Owner own(int fd) { return Owner(::fdopen(fd, (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY ? "w" : "r")); }
    static int descriptorOf(const Owner& owner) { return ::fileno(owner.get()); }
    static void closeReleased(std::FILE* file) { std::fclose(file); }
};

template <typename Kind>
class OwnerContract : public ::testing::Test {};

using OwnerKinds = ::testing::Types<OwnsDescriptor, OwnsFile>;
TYPED_TEST_SUITE(OwnerContract, OwnerKinds);

TYPED_TEST(OwnerContract, ClosesWhatItHoldsOnceAndNothingAfterAMoveOrARelease) {
    using Owner = typename TypeParam::Owner;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    {
        Owner first = TypeParam::own(readEnd);
        ASSERT_TRUE(first);
        const auto held = first.get();
        Owner second(std::move(first));
        EXPECT_FALSE(first) << "a moved-from owner holds nothing";
        EXPECT_EQ(second.get(), held);
        Owner third = TypeParam::own(writeEnd);
        third = std::move(second); // closes the write end, takes the read end
        EXPECT_FALSE(isOpen(writeEnd));
        EXPECT_FALSE(second);
        EXPECT_EQ(TypeParam::descriptorOf(third), readEnd);
        EXPECT_TRUE(isOpen(readEnd));
    }
    EXPECT_FALSE(isOpen(readEnd)) << "the last owner closed it";

    ASSERT_EQ(::pipe(ends), 0);
    {
        Owner released = TypeParam::own(ends[0]);
        const auto held = released.get();
        EXPECT_EQ(released.release(), held);
        EXPECT_FALSE(released);
        Owner closed = TypeParam::own(ends[1]);
        EXPECT_EQ(closed.close(), 0);
        EXPECT_FALSE(closed);
        EXPECT_TRUE(isOpen(ends[0])) << "a released handle is the caller's";
        EXPECT_FALSE(isOpen(ends[1]));
        TypeParam::closeReleased(held);
    }
    EXPECT_FALSE(isOpen(ends[0]));
}

TYPED_TEST(OwnerContract, CloseOfAnEmptyOwnerFailsWithEbadf) {
    typename TypeParam::Owner empty;
    errno = 0;
    EXPECT_EQ(empty.close(), -1);
    EXPECT_EQ(errno, EBADF);
}

// A write the stream still buffers fails only when it is flushed: the
// close of a file written is where that failure shows.
TEST(UniqueFile, CloseReportsTheWriteItFlushes) {
    UniqueFile full(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(full);
    ASSERT_GT(std::fputs("buffered", full.get()), 0);
    errno = 0;
    EXPECT_NE(full.close(), 0);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(full);
}

} // namespace
