#pragma once
// Flagging mails as deleted and recovering them; the data stays until the
// mailbox is compacted.
#include <string>
#include <vector>

#include "store/MailboxLock.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

// Sets or clears the deleted flag of the records with these numbers (under
// the pair's lock, synced). Numbers outside the file's records are ignored.
// Returns how many records were changed, or -1 when the index could not be
// opened.
int setDeletedFlags(const std::string& indexPath, const std::vector<int>& numbers, bool deleted);

// The Delete command: nothing without a selection or when unlocking fails;
// asks "Are you sure to delete these items?" and flags the mails. True when
// mails were flagged (the window then sets hasDeleted and removes the rows).
bool deleteMails(const std::string& indexPath, const std::vector<int>& numbers, const MailboxLock& lock,
                 MailboxPrompter& ui);

// The Recover... command: true (after showing its hint) when the window
// should switch to the list of deleted mails.
bool enterDeletedView(bool hasDeleted, const MailboxLock& lock, MailboxPrompter& ui);

// The Recover Now command: clears the flag of the checked records.
bool recoverMails(const std::string& indexPath, const std::vector<int>& numbers);

}  // namespace viv::store
