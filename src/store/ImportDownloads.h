#pragma once
// Moving the mails the checker downloaded ("dwnld*.eml" in the program
// folder) into the Inbox.
#include <string>
#include <vector>

#include "base/Result.h"

namespace viv::store {

struct ImportResult {
    int imported = 0;   // mails appended and their files deleted
    std::string error;  // why the import stopped early, or empty
};

// The "dwnld*.eml" files of `folder` (name compared without case), sorted by
// their number.
std::vector<std::string> downloadedMailFiles(const std::string& folder);

// Appends every downloaded mail to "hinbox" in `folder` and deletes its file.
// The Inbox lock is waited for at most lockWaitMs; when it cannot be taken,
// or the Inbox is not a mailbox, nothing is imported and every file stays.
// Each mail's data and record are written, then the batch is synced, the
// count written and synced, and only then are the files deleted: a crash
// loses no mail (at worst one is imported twice). A file that cannot be
// opened stays for next time; a mail whose header cannot be read is imported
// with empty texts and the import time. When the Inbox would pass 2 GB the
// import stops there and the remaining files stay.
ImportResult importDownloads(const std::string& folder, int lockWaitMs = 30000);

}  // namespace viv::store
