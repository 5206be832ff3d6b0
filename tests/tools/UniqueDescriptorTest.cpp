// The tools' descriptor owner: closes what it holds exactly once, on every
// path, and a moved-from or released owner closes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "tools/common/UniqueDescriptor.h"

namespace {

using toolcommon::UniqueDescriptor;

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueDescriptor, ClosesWhatItHoldsOnceAndNothingAfterAMoveOrARelease) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    {
        UniqueDescriptor first(readEnd);
        UniqueDescriptor second(std::move(first));
        EXPECT_EQ(first.get(), -1) << "a moved-from owner holds nothing";
        EXPECT_EQ(second.get(), readEnd);
        UniqueDescriptor third(writeEnd);
        third = std::move(second); // closes the write end, takes the read end
        EXPECT_FALSE(isOpen(writeEnd));
        EXPECT_EQ(second.get(), -1);
        EXPECT_TRUE(isOpen(readEnd));
    }
    EXPECT_FALSE(isOpen(readEnd)) << "the last owner closed it";

    ASSERT_EQ(::pipe(ends), 0);
    {
        UniqueDescriptor released(ends[0]);
        EXPECT_EQ(released.release(), ends[0]);
        UniqueDescriptor closed(ends[1]);
        EXPECT_EQ(closed.close(), 0);
        EXPECT_EQ(closed.get(), -1);
    }
    EXPECT_TRUE(isOpen(ends[0])) << "a released descriptor is the caller's";
    EXPECT_FALSE(isOpen(ends[1]));
    ::close(ends[0]);
}

} // namespace
