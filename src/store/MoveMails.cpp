/*
 * Moves mail records between two mailbox pairs while holding both pairs' locks. The target gets
 * copies of the chosen records and is committed before any source record is flagged deleted. A
 * failure between those two steps therefore leaves a mail in both pairs rather than in neither.
 * moveMails wraps movePairRecords with the password check and a failure message.
 */
#include "store/MoveMails.h"

#include <memory>

#include "store/MailboxFile.h"
#include "store/MailboxPaths.h"
#include "store/PairLock.h"

namespace viv::store {

Result<std::vector<int>> movePairRecords(const std::string& sourceIndex, const std::vector<int>& numbers,
                                         const std::string& targetIndex) {
    std::string from = indexPathOf(sourceIndex);
    std::string to = indexPathOf(targetIndex);
    std::vector<int> moved;
    // Both paths are normalised to the index path first, so box.hdb and box.hdx count as one pair.
    if (from == to)
        return moved;
    // A fixed order keeps two moves in opposite directions from deadlocking.
    PairLock first(from < to ? from : to);
    PairLock second(from < to ? to : from);
    if (!first.locked() || !second.locked())
        return makeError(kErrNoData, "cannot lock the mailboxes", ErrorKind::LocalFile);
    finishInterruptedCompaction(from);
    finishInterruptedCompaction(to);
    MailboxFile source;
    Status st = source.openIndex(from);
    if (st)
        st = source.openData(false);
    if (!st)
        return st.error();
    MailboxFile target;
    st = target.openIndex(to);
    if (st)
        st = target.openData(true);
    if (!st)
        return st.error();
    // Numbers out of range, unreadable or deleted records, and records whose data lies outside the
    // data file are skipped silently.
    for (int n : numbers) {
        if (n < 1 || n > source.count())
            continue;
        Result<MailRecord> r = source.readRecord(n);
        if (!r || r->isDeleted() || !source.dataInRange(*r))
            continue;
        MailRecord copy = *r;
        copy.deleted = 0;
        // A failed append stops the loop, and st keeps the error.
        st = target.appendMailFrom(source, copy);
        if (!st)
            break;
        moved.push_back(n);
    }
    if (moved.empty())
        return st ? Result<std::vector<int>>(moved) : Result<std::vector<int>>(st.error());
    Status committed = target.commit();
    if (!committed)
        return committed.error();
    for (int n : moved) {
        Result<MailRecord> r = source.readRecord(n);
        if (!r)
            continue;
        r->deleted = 1;
        if (!source.writeRecord(n, *r))
            break;
    }
    Status synced = source.sync();
    if (!synced)
        return synced.error();
    // An append error is reported only after the records appended before it have been committed
    // and flagged.
    if (!st)
        return st.error();
    return moved;
}

std::vector<int> moveMails(const std::string& sourceIndex, const std::vector<int>& numbers,
                           const std::string& targetIndex, const MailboxLock& lock, MailboxPrompter& ui) {
    // An empty selection returns before any password prompt.
    if (numbers.empty() || !lock.unlock(ui))
        return {};
    Result<std::vector<int>> moved = movePairRecords(sourceIndex, numbers, targetIndex);
    if (!moved) {
        ui.show("Failed to move the items.", MessageIcon::Stop);
        return {};
    }
    return *moved;
}

}  // namespace viv::store
