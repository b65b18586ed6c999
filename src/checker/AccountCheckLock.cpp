/*
 * Lets only one process at a time check an account. It polls a non-blocking file lock until the
 * lock is taken, the wait runs out, or the stop flag is raised. The returned object owns the
 * FileLock and holds it for as long as it lives.
 */
#include "checker/AccountCheckLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/Files.h"

namespace viv {

std::string AccountCheckLock::lockKey(const std::string& folder, const std::string& section) {
    // The key depends only on the folder and the section, so every process checking the same
    // account computes the same lock name.
    return joinPath(folder, "uidl.ini") + "#check#" + section;
}

Result<std::unique_ptr<AccountCheckLock>> AccountCheckLock::acquire(const std::string& folder,
                                                                    const std::string& section,
                                                                    const std::string& accountName,
                                                                    int waitSeconds,
                                                                    const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    const std::string key = lockKey(folder, section);
    // A wait of zero or less makes the deadline now, so the lock is tried exactly once.
    const auto deadline = Clock::now() + std::chrono::seconds(waitSeconds > 0 ? waitSeconds : 0);
    bool stopped = false;
    for (;;) {
        auto lock = std::make_unique<FileLock>(key, FileLock::Mode::Try);
        if (lock->locked())
            return std::make_unique<AccountCheckLock>(std::move(lock));
        // stop may be null. It is read after each failed try, so a raised stop ends the wait
        // within one 50 ms pause.
        stopped = stop && stop->load();
        if (Clock::now() >= deadline || stopped)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Same code and text either way; the kind tells a stop from a lock that
    // stayed taken.
    return makeError(EBUSY, accountName + " is being checked by another process",
                     stopped ? ErrorKind::Stopped : ErrorKind::LocalFile);
}

}  // namespace viv
