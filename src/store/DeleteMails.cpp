/*
 * Flags or unflags mail records in place. setDeletedFlags takes the pair lock, finishes any
 * interrupted compaction, rewrites the deleted field of each selected record and syncs once at the
 * end. The three commands wrap it with the unlock step and the dialogs.
 */
#include "store/DeleteMails.h"

#include "store/MailboxFile.h"
#include "store/PairLock.h"

namespace viv::store {

int setDeletedFlags(const std::string& indexPath, const std::vector<int>& numbers, bool deleted) {
    PairLock lock(indexPath);
    if (!lock.locked())
        return -1;
    finishInterruptedCompaction(indexPath);
    MailboxFile box;
    if (!box.openIndex(indexPath))
        return -1;
    int changed = 0;
    for (int n : numbers) {
        if (n < 1 || n > box.count())
            continue;
        Result<MailRecord> r = box.readRecord(n);
        if (!r)
            continue;
        r->deleted = deleted ? 1 : 0;
        if (box.writeRecord(n, *r))
            ++changed;
    }
    // The sync runs only when something changed; a failed sync gives -1 even though records were
    // already written.
    if (changed > 0 && !box.sync())
        return -1;
    return changed;
}

bool deleteMails(const std::string& indexPath, const std::vector<int>& numbers, const MailboxLock& lock,
                 MailboxPrompter& ui) {
    if (numbers.empty() || !lock.unlock(ui))
        return false;
    if (!ui.ask("Are you sure to delete these items?", MessageIcon::Question))
        return false;
    // Only a positive count is success, so a selection whose numbers are all out of range gives
    // false.
    return setDeletedFlags(indexPath, numbers, true) > 0;
}

bool enterDeletedView(bool hasDeleted, const MailboxLock& lock, MailboxPrompter& ui) {
    if (!lock.unlock(ui) || !hasDeleted)
        return false;
    ui.show("This is mail list of deleted items in the mailbox.\nCheck mails and select Recover.",
            MessageIcon::Information);
    return true;
}

bool recoverMails(const std::string& indexPath, const std::vector<int>& numbers) {
    // Unlike deleteMails, zero changed records still counts as success; only -1 fails.
    return setDeletedFlags(indexPath, numbers, false) >= 0;
}

}  // namespace viv::store
