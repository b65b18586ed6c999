#pragma once
// Moving the mails the checker downloaded ("dwnld*.eml" in the program
// folder) into the Inbox.
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace viv::store {

struct ImportResult {
    int imported = 0;   // mails appended and their files deleted
    std::string error;  // why the import failed or stopped early, or empty
};

// Whether `name` (without folder) is a download's: "dwnld" and ".eml" at its
// ends (case ignored), something between, no "/" and no control character.
bool isDownloadFileName(std::string_view name);

// The "dwnld*.eml" files of `folder` (name compared without case), sorted by
// their number.
std::vector<std::string> downloadedMailFiles(const std::string& folder);

// Appends every downloaded mail to "hinbox" in `folder` and deletes its file,
// each mail exactly once even when the process is killed at any point.
//
// The Inbox lock is waited for at most lockWaitMs; when it cannot be taken,
// the Inbox is not a mailbox, or it is damaged (negative count, records
// pointing at a missing or too short data file), nothing is written and every
// file stays. Mails go in batches: data and records are written and synced,
// a note naming the batch's sources and records is made durable beside the
// pair (PendingImport.h), the count is written and synced, and only then are
// the files deleted, then the note. A note left by a killed import is settled
// first. A file that cannot be opened stays for next time; a mail whose
// header cannot be read is imported with empty texts and the import time.
// When the Inbox would pass 2 GB the import stops there and the remaining
// files stay.
ImportResult importDownloads(const std::string& folder, int lockWaitMs = 30000);

}  // namespace viv::store
