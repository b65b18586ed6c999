#pragma once
// Adding one mail file to a mailbox, and storing a sent mail in the Outbox.
#include <string>
#include <vector>

#include "base/Result.h"
#include "store/MailRecord.h"

namespace viv::store {

// Appends the mail file to the mailbox pair named by mailboxPath (created
// when missing) with the record BuildRecord makes of it. Holds the pair's
// lock throughout; data and record are committed before the count. Fails
// without changing the pair when the file cannot be read, the index is not a
// mailbox, or the mailbox would pass 2 GB.
Status AppendEmlFile(const std::string& mailboxPath, const std::string& emlPath);

// The Add to... command and files dropped on the mailbox window: appends
// every path whose name ends in ".eml" (any case) with AppendEmlFile; other
// paths are ignored. Returns how many were added.
int addEmlFiles(const std::string& mailboxPath, const std::vector<std::string>& paths);

// Appends a sent message to "houtbox" in `folder`. The caller fills dateText,
// party, subject and hasAttachments; deleted, isHtml and status are stored 0.
Status AppendToOutbox(const std::string& folder, MailRecord record, const std::string& messagePath);

// The same with the record as given (status kept), into any pair.
Status appendFileToMailbox(const std::string& mailboxPath, MailRecord record, const std::string& path);

}  // namespace viv::store
