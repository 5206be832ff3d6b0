// The sole owner of an opaque handle: however it is made, moved, reset and
// destroyed, each handle it was given is released exactly once, and an owner
// that was moved from holds nothing.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "common/UniqueHandle.h"

namespace {

struct Token {};
using TokenHandle = Token*;

// Releases seen, by handle: the test's record of what the owner gave back.
std::map<TokenHandle, int>& releases() {
    static std::map<TokenHandle, int> seen;
    return seen;
}

void releaseToken(TokenHandle handle) {
    ++releases()[handle];
}

using Owner = UniqueHandle<TokenHandle, &releaseToken>;

class UniqueHandleContract : public testing::Test {
protected:
    void SetUp() override { releases().clear(); }
    void TearDown() override { releases().clear(); }

    // Each of `handles` released once, and nothing else released.
    static void expectEachReleasedOnce(std::initializer_list<TokenHandle> handles) {
        std::map<TokenHandle, int> expected;
        for (TokenHandle handle : handles) {
            expected[handle] = 1;
        }
        EXPECT_EQ(releases(), expected);
    }

    Token first_, second_;
};

TEST_F(UniqueHandleContract, MoveConstructionLeavesTheSourceEmptyAndReleasesOnce) {
    {
        Owner source{&first_};
        Owner moved{std::move(source)};
        EXPECT_EQ(moved.get(), &first_);
        EXPECT_EQ(source.get(), nullptr);
        EXPECT_FALSE(source);
        EXPECT_TRUE(releases().empty()) << "a move releases nothing";
    }
    expectEachReleasedOnce({&first_});
}

TEST_F(UniqueHandleContract, MoveAssignmentReleasesTheOldHandleAndLeavesTheSourceEmpty) {
    {
        Owner source{&first_};
        Owner target{&second_};
        target = std::move(source);
        EXPECT_EQ(target.get(), &first_);
        EXPECT_EQ(source.get(), nullptr);
        expectEachReleasedOnce({&second_});
    }
    expectEachReleasedOnce({&first_, &second_});
}

TEST_F(UniqueHandleContract, SelfMoveAssignmentKeepsTheHandle) {
    {
        Owner owner{&first_};
        Owner& alias = owner; // a self-move the compiler does not see as one
        owner = std::move(alias);
        EXPECT_EQ(owner.get(), &first_);
        EXPECT_TRUE(releases().empty());
    }
    expectEachReleasedOnce({&first_});
}

TEST_F(UniqueHandleContract, ResetReleasesOnceAndAnEmptyOwnerReleasesNothing) {
    {
        Owner owner{&first_};
        owner.reset();
        EXPECT_EQ(owner.get(), nullptr);
        owner.reset();
        const Owner empty;
        EXPECT_FALSE(empty);
        Owner movedEmpty{Owner{}};
        EXPECT_FALSE(movedEmpty);
    }
    expectEachReleasedOnce({&first_});
}

} // namespace
