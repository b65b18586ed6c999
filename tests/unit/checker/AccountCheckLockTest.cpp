#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "checker/AccountCheckLock.h"
#include "platform/FileLock.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

TEST(AccountCheckLock, ATakenLockAndAStopFailAlikeButWithTheirOwnKind) {
    // The user sees the same code and text; the kind tells whether the lock
    // stayed taken or the wait was stopped.
    TempDir dir;
    FileLock held(AccountCheckLock::lockKey(dir.path(), "Account1"), FileLock::Mode::Try);
    ASSERT_TRUE(held.locked());
    std::atomic<bool> stopNow{true};
    std::atomic<bool> keepGoing{false};
    struct Case {
        const char* name;
        const std::atomic<bool>* stop;
        ErrorKind kind;
    } cases[] = {
        {"no stop flag", nullptr, ErrorKind::LocalFile},
        {"stop flag clear", &keepGoing, ErrorKind::LocalFile},
        {"stopped", &stopNow, ErrorKind::Stopped},
    };
    for (const Case& c : cases) {
        auto r = AccountCheckLock::acquire(dir.path(), "Account1", "Ann", 0, c.stop);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code, EBUSY) << c.name;
        EXPECT_EQ(r.error().text, "Ann is being checked by another process") << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name;
    }
    // Another account's lock is free.
    EXPECT_TRUE(AccountCheckLock::acquire(dir.path(), "Account2", "Bob", 0, nullptr));
}

}  // namespace
}  // namespace viv
