#pragma once
// Rescuing the readable mails of a damaged mailbox into a new pair.
#include <string>

#include "base/Result.h"
#include "store/MailboxPrompter.h"

namespace viv::store {

struct RepairResult {
    std::string repairedIndex;  // the new pair's index path
    int recovered = 0;          // mails copied that are not flagged deleted
};

// Checks the source first (an existing pair carrying the magic), then
// creates "<stem>-Repaired.hdx/.hdb" in targetFolder, or "-Repaired(2)" and
// so on when that exists (an existing pair is never truncated), and copies
// every whole record the index holds, whatever its count says, whose mail
// lies inside the data file; the deleted flag is kept, numbers are new.
Result<RepairResult> repairPair(const std::string& sourcePath, const std::string& targetFolder);

// The Repair Mailbox... command: "This is not an Vivorizud mailbox!" for a
// source without the magic, "%d mails are repaired." when any was.
bool repairMailbox(const std::string& sourcePath, const std::string& targetFolder, MailboxPrompter& ui);

}  // namespace viv::store
