#pragma once
// One check of an account at a time, across processes: an advisory lock in
// the runtime folder named after the program folder and the account's
// section, held for the whole check (and its recovery of staged downloads).
// Two checks of one account at once would both see the same mails as new and
// both store them.
#include <atomic>
#include <memory>
#include <string>

#include "base/Result.h"
#include "platform/FileLock.h"

namespace viv {

class AccountCheckLock {
  public:
    // Waits up to `waitSeconds` for the lock (giving up early on `stop`).
    // Fails with "<name> is being checked by another process" when another
    // process kept it all that time.
    static Result<std::unique_ptr<AccountCheckLock>> acquire(const std::string& folder,
                                                             const std::string& section,
                                                             const std::string& accountName, int waitSeconds,
                                                             const std::atomic<bool>* stop);

    // The path the lock is named after (for tests that hold it).
    static std::string lockKey(const std::string& folder, const std::string& section);

    explicit AccountCheckLock(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {}

  private:
    std::unique_ptr<FileLock> lock_;
};

}  // namespace viv
