/*
 * Tests the owning file descriptor wrapper: it closes what it holds exactly once when destroyed,
 * moves ownership without closing, closes the old descriptor on reset, and gives the descriptor up
 * unclosed on release.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/UniqueFd.h"

namespace viv {
namespace {

bool isOpen(int fd) {
    // F_GETFD fails on a descriptor that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhenItGoesAndWhenMoved) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd a(raw);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), raw);
        // b and then c take ownership in turn; raw stays open until c goes.
        UniqueFd c;
        c = std::move(b);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));
}

TEST(UniqueFd, ReleaseKeepsItOpenAndResetClosesTheOldOne) {
    int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    UniqueFd fd(first);
    fd.reset(second);
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(fd.release(), second);
    EXPECT_TRUE(isOpen(second));
    EXPECT_TRUE(fd.close());  // nothing held: nothing to close
    ::close(second);
}

}  // namespace
}  // namespace viv
