#pragma once
// Creating and removing user mailboxes.
#include <string>

#include "base/Result.h"
#include "store/MailboxLock.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

// The New Mailbox command: a name that breaks the naming rules gets "This
// name cannot be used for a mailbox.", an existing one "The name already
// exists." (both stop icon); otherwise the index is created exclusively with
// a fresh header. Returns the new index path, or empty.
std::string newMailbox(const std::string& folder, const std::string& name, MailboxPrompter& ui);

// The Delete Mailbox command: unlock, ask "Are you sure to remove this
// mailbox permanently?", then delete the index and the data file under the
// pair's lock. True when removed.
bool removeMailbox(const std::string& indexPath, const MailboxLock& lock, MailboxPrompter& ui);

}  // namespace viv::store
