#pragma once
// Removing the deleted mails of a mailbox for good.
#include <string>

#include "base/Result.h"
#include "store/MailboxLock.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

// Whether the pair holds records flagged deleted (false when it cannot be read).
bool hasDeletedMails(const std::string& indexPath);

// Rewrites the pair without its deleted mails (and without records whose
// data lies outside the data file): the survivors are copied in blocks to
// "<data>.new" and "<index>.new", renumbered from 1 with contiguous data;
// both are synced, then the data file and after it the index are replaced by
// rename. Old files are never deleted first; a crash leaves the old pair or
// lets the next opening finish the job (finishInterruptedCompaction).
Status compactPair(const std::string& indexPath);

// The Compact command: unlock; "There is no need to compact." without
// deleted mails; the confirmation; the free-space check ("There is not enough
// free disk space." when the folder's file system has less than the data
// size + 5000000 bytes free); then compactPair. True when the pair was
// rewritten (the window reloads its list).
bool compactMailbox(const std::string& indexPath, const MailboxLock& lock, MailboxPrompter& ui);

}  // namespace viv::store
