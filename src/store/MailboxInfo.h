#pragma once
// The numbers of the Mailbox Information dialog, and reading the mail list.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "store/MailRecord.h"

namespace viv::store {

struct MailboxInformation {
    std::string name;  // "Inbox", "Outbox" or the stem
    std::string indexPath;
    std::string dataPath;
    int64_t totalBytes = 0;  // both files
    int64_t liveCount = 0;
    int64_t liveBytes = 0;
    int64_t deletedCount = 0;
    int64_t deletedBytes = 0;
};

// Counts and sums (64-bit) over the counted records; a record with a
// negative size adds nothing.
Result<MailboxInformation> mailboxInformation(const std::string& indexPath);

// "1,234,567": the decimal digits grouped in threes.
std::string groupDigits(int64_t n);
// "%s bytes" of the total.
std::string totalSizeText(const MailboxInformation& info);
// "%ld items %s bytes" for the mails kept and for the deleted ones.
std::string liveItemsText(const MailboxInformation& info);
std::string deletedItemsText(const MailboxInformation& info);

// The counted records of a pair in file order (under its lock, after
// finishing an interrupted compaction). Texts are NUL-forced.
Result<std::vector<MailRecord>> readMailList(const std::string& indexPath);

}  // namespace viv::store
