#pragma once
// Moving mails from one mailbox to another.
#include <string>
#include <vector>

#include "base/Result.h"
#include "store/MailboxLock.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

// Appends the records with these numbers (not deleted, data in range) to the
// target pair (created when missing) and commits it; only then flags them
// deleted in the source. Both pairs are locked throughout (in path order). A
// crash at any point leaves every mail in the source, the target or both.
// Returns the numbers moved. Moving within one pair moves nothing.
Result<std::vector<int>> movePairRecords(const std::string& sourceIndex, const std::vector<int>& numbers,
                                         const std::string& targetIndex);

// The Move to.. command (the target chosen by the window's dialog): nothing
// without a selection or when unlocking fails; "Failed to move the items."
// when a file cannot be opened. Returns the numbers moved (the window removes
// their rows and sets hasDeleted).
std::vector<int> moveMails(const std::string& sourceIndex, const std::vector<int>& numbers,
                           const std::string& targetIndex, const MailboxLock& lock, MailboxPrompter& ui);

}  // namespace viv::store
